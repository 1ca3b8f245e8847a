# The embedded resource table. Until the asset generators exist the table is empty
# (Source/Processor/EmbeddedResourcesEmpty.cpp stands in for the generated binary data).
