// What the preset provider needs of the cab page's selector of one cab slot: re-selecting
// the slot after a load and reading its choice for a save. The cab page adapts its
// selectors to it; tests use a double. Message thread.
#pragma once

namespace orvLAB::presets
{
class CabSlotSelector
{
public:
    virtual ~CabSlotSelector() = default;
    // Built-in impulse response n (1-based): leaves user mode.
    virtual void selectFactoryCab (int n) = 0;
    // User impulse response n (1-based): enters user mode.
    virtual void showUserIr (int n) = 0;
    // The user index in user mode, else the built-in index.
    virtual int getSelectedIndex() const = 0;
    virtual bool isInUserMode() const = 0;
};
} // namespace orvLAB::presets
