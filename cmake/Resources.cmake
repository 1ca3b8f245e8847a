# The embedded resource table: 118 files compiled into the shared code in a fixed order by
# JUCE's binary-data tool. The order is part of the contract (the cab catalogue and the
# shipped preset list walk the table in it), so the list below is written out in full.
#
# Impulse responses and images are generated at build time (tools/irgen, tools/artgen);
# presets and fonts are committed under Resources/. ORV_ASSET_DIR points a build tree at an
# asset folder another tree has already generated (its "ir" and "art" subfolders), so that
# e.g. a sanitizer tree does not build and run the generators again.

set(ORV_ASSET_DIR "" CACHE PATH
    "Folder with already generated assets (ir/*.wav, art/*.png); empty: generate them in this tree")

set(ORV_IR_FILES
    "AMBER I.wav" "AMBER II.wav" "AMBER III.wav" "BRONZE I.wav" "BRONZE II.wav" "CHROME I.wav"
    "CINDER I.wav" "CINDER II.wav" "GOLD I.wav" "GOLD II.wav" "IVORY I.wav" "IVORY II.wav"
    "ONYX II.wav" "ONYX III.wav" "PEARL I.wav" "PEARL II.wav" "PEARL III.wav" "SABLE I.wav"
    "SABLE II.wav" "SABLE III.wav" "SILVER II.wav" "SMOKE I.wav" "SMOKE II.wav" "VELVET I.wav"
    "VELVET II.wav" "VELVET III.wav")

set(ORV_FACTORY_PRESETS
    "80s Banger.orv" "Big Delay Boy.orv" "Boosted JayCeeEm 800.orv" "Bout To Explode.orv"
    "Clean Thick Chorus.orv" "Default.orv" "Expensive Ambiance.orv" "Fingerpicking.orv"
    "Good Ol RockNRoll.orv" "If These Cleans Could Talk.orv" "In Yo Face Solo.orv"
    "Pop Punk 00s.orv" "Push Dem Mids.orv" "Reverb N Delay.orv" "Rock Beast.orv" "Rockstar.orv"
    "Roomy Brit.orv" "Spanky Funky.orv" "The Warmest Clean.orv" "Thick Rhythm.orv"
    "Through A Telephone.orv" "Tight Metal.orv" "Who Said Rock Solo.orv" "Whole Lotta Beans.orv")

set(ORV_TAVRENNE_PRESETS
    "TQ Bethel Riff.orv" "TQ Bethel.orv" "TQ Cristaline Clean.orv" "TQ Crunch.orv" "TQ Hands.orv"
    "TQ HiGain Amb Vib.orv" "TQ HiGain.orv" "TQ Open chords.orv" "TQ Solo 1.orv" "TQ Solo 2.orv"
    "TQ Solo 80s.orv")

# Images before the fonts in the table (entries 62-74) ...
set(ORV_ICON_IMAGES
    "orvLAB_logo.png" "ORVVIX_ICON.png" "QEN_ICON_AMP_OFF.png" "QEN_ICON_AMP_ON.png"
    "QEN_ICON_CAB_OFF.png" "QEN_ICON_CAB_ON.png" "QEN_ICON_PED_OFF.png" "QEN_ICON_PED_ON.png"
    "QEN_ICON_SFX_OFF.png" "QEN_ICON_SFX_ON.png" "TUNER_ICON.png" "VIX_CH1_Icon.png"
    "VIX_CH2_Icon.png")

set(ORV_FONTS "JostBlack.ttf" "MontserratBold.ttf" "MontserratLight.ttf" "MontserratMedium.ttf")

# ... and after them (entries 79-118).
set(ORV_PAGE_IMAGES
    "CAB_BG.png" "CAB_EQLED_ON.png" "CAB_BRISKLED_ON.png" "VIX_CAB_GRID.png"
    "VIX_CAB_SLIDER_BLACK.png" "VIX_CAB_SLIDER_GREEN.png" "VIX_CAB_SLIDER_RED.png"
    "VIX_AMP_RARU_BG.png" "VIX_AMP_RARU_KNOB.png" "VIX_AMP_RARU_LED.png" "VIX_AMP_RARU_SWITCH.png"
    "VIX_AMP_ZAVO_BG.png" "VIX_AMP_ZAVO_KNOB.png" "VIX_AMP_ZAVO_SWITCH.png" "VIX_ELE_KNOB.png"
    "VIX_ELE_LED.png" "VIX_ELE_TOGGLE.png" "VIX_MORSO_KNOB.png" "VIX_MORSO_LED.png"
    "VIX_MORSO_SWITCH.png" "VIX_MORSO_TOGGLE.png" "VIX_PEDALS_BG.png" "VIX_SNAP_KNOB.png"
    "VIX_SNAP_LED.png" "VIX_SNAP_TOGGLE.png" "QEN_RACK_BG.png" "QEN_RACK_DLY_KNOB.png"
    "LED_RACK_CHO_SWITCH_ON.png" "VIX_DLY_CHO.png" "VIX_DLY_MS.png" "VIX_DLY_SYNC.png"
    "VIX_RACK_BG.png" "VIX_RACK_CHO_KNOB.png" "VIX_RACK_CHO_LED_OFF.png" "VIX_RACK_CHO_LED_ON.png"
    "VIX_RACK_DLY_KNOB.png" "VIX_RACK_DLY_SWITCH_ON.png" "VIX_RACK_REV_KNOB.png"
    "VIX_RACK_REV_SWITCH_ON.png" "QEN_Z0_BG.png")

set(ORV_RESOURCES_DIR ${CMAKE_SOURCE_DIR}/Resources)

if(ORV_ASSET_DIR)
    get_filename_component(ORV_GENERATED_ASSETS "${ORV_ASSET_DIR}" ABSOLUTE)
    set(ORV_GENERATE_ASSETS OFF)
else()
    set(ORV_GENERATED_ASSETS ${CMAKE_BINARY_DIR}/assets)
    set(ORV_GENERATE_ASSETS ON)
endif()
set(ORV_IR_DIR ${ORV_GENERATED_ASSETS}/ir)
set(ORV_ART_DIR ${ORV_GENERATED_ASSETS}/art)

function(orv_prefix_paths out dir)
    set(paths)
    foreach(name IN LISTS ARGN)
        list(APPEND paths "${dir}/${name}")
    endforeach()
    set(${out} ${paths} PARENT_SCOPE)
endfunction()

orv_prefix_paths(ORV_IR_PATHS ${ORV_IR_DIR} ${ORV_IR_FILES})
orv_prefix_paths(ORV_FACTORY_PATHS ${ORV_RESOURCES_DIR}/Presets/Factory ${ORV_FACTORY_PRESETS})
orv_prefix_paths(ORV_TAVRENNE_PATHS ${ORV_RESOURCES_DIR}/Presets/Tavrenne ${ORV_TAVRENNE_PRESETS})
orv_prefix_paths(ORV_ICON_PATHS ${ORV_ART_DIR} ${ORV_ICON_IMAGES})
orv_prefix_paths(ORV_FONT_PATHS ${ORV_RESOURCES_DIR}/Fonts ${ORV_FONTS})
orv_prefix_paths(ORV_PAGE_PATHS ${ORV_ART_DIR} ${ORV_PAGE_IMAGES})
set(ORV_ART_PATHS ${ORV_ICON_PATHS} ${ORV_PAGE_PATHS})

set(ORV_RESOURCE_PATHS
    ${ORV_IR_PATHS} ${ORV_FACTORY_PATHS} ${ORV_TAVRENNE_PATHS} ${ORV_ICON_PATHS} ${ORV_FONT_PATHS}
    ${ORV_PAGE_PATHS})
list(LENGTH ORV_RESOURCE_PATHS ORV_RESOURCE_COUNT)
if(NOT ORV_RESOURCE_COUNT EQUAL 118)
    message(FATAL_ERROR "The resource table must have 118 entries, the list has ${ORV_RESOURCE_COUNT}")
endif()

if(ORV_GENERATE_ASSETS)
    add_subdirectory(${CMAKE_SOURCE_DIR}/tools/irgen ${CMAKE_BINARY_DIR}/tools/irgen)
    add_subdirectory(${CMAKE_SOURCE_DIR}/tools/artgen ${CMAKE_BINARY_DIR}/tools/artgen)

    add_custom_command(OUTPUT ${ORV_IR_PATHS}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${ORV_IR_DIR}
        COMMAND irgen ${ORV_IR_DIR}
        DEPENDS irgen
        COMMENT "Generating the built-in cabinet impulse responses"
        VERBATIM)
    add_custom_command(OUTPUT ${ORV_ART_PATHS}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${ORV_ART_DIR}
        COMMAND artgen ${ORV_ART_DIR}
        DEPENDS artgen
        COMMENT "Generating the artwork"
        VERBATIM)
    add_custom_target(orv_assets DEPENDS ${ORV_IR_PATHS} ${ORV_ART_PATHS})
else()
    foreach(path IN LISTS ORV_IR_PATHS ORV_ART_PATHS)
        if(NOT EXISTS "${path}")
            message(FATAL_ERROR "ORV_ASSET_DIR=${ORV_ASSET_DIR} lacks ${path}; build the orv_assets target in a tree without ORV_ASSET_DIR first")
        endif()
    endforeach()
endif()

# juceaide's binary-data step keeps the input order and the name and hash rules of the table.
# JUCE's own juce_add_binary_data cannot take files that do not exist at configure time
# and only depends on its list file, so the same tool runs here as our own command.
set(ORV_BINARY_DATA_DIR ${CMAKE_BINARY_DIR}/resources)
file(MAKE_DIRECTORY ${ORV_BINARY_DATA_DIR})
set(ORV_BINARY_DATA_LIST ${ORV_BINARY_DATA_DIR}/input_file_list)
string(REPLACE ";" "\n" ORV_RESOURCE_LINES "${ORV_RESOURCE_PATHS}")
file(WRITE ${ORV_BINARY_DATA_LIST}.in "${ORV_RESOURCE_LINES}\n")
configure_file(${ORV_BINARY_DATA_LIST}.in ${ORV_BINARY_DATA_LIST} COPYONLY) # rewritten only on change

set(ORV_BINARY_DATA_SOURCES)
foreach(index RANGE 1 118)
    list(APPEND ORV_BINARY_DATA_SOURCES ${ORV_BINARY_DATA_DIR}/BinaryData${index}.cpp)
endforeach()

add_custom_command(OUTPUT ${ORV_BINARY_DATA_DIR}/BinaryData.h ${ORV_BINARY_DATA_SOURCES}
    COMMAND juce::juceaide binarydata BinaryData BinaryData.h ${ORV_BINARY_DATA_DIR} ${ORV_BINARY_DATA_LIST}
    DEPENDS ${ORV_RESOURCE_PATHS} ${ORV_BINARY_DATA_LIST}
    COMMENT "Building the embedded resource table"
    VERBATIM)

target_sources(orvVIX PRIVATE ${ORV_BINARY_DATA_DIR}/BinaryData.h ${ORV_BINARY_DATA_SOURCES})
target_include_directories(orvVIX PRIVATE ${ORV_BINARY_DATA_DIR})
