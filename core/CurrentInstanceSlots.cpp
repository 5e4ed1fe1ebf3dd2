/*
 * Keeps the slots in one function-local array of weak pointers, built on first use and shared by
 * set, clear and get; Slot::Count only sizes it, never indexes it.
 */
#include "core/CurrentInstanceSlots.h"

#include <array>

namespace CurrentInstanceSlots {

namespace {
std::array<QPointer<QObject>, size_t(Slot::Count)> &slotTable()
{
    static std::array<QPointer<QObject>, size_t(Slot::Count)> all;
    return all;
}
} // namespace

void set(Slot slot, QObject *object)
{
    slotTable()[size_t(slot)] = object;
}

void clear(Slot slot, QObject *object)
{
    auto &s = slotTable()[size_t(slot)];
    if (s == object)
        s.clear();
}

QObject *get(Slot slot)
{
    return slotTable()[size_t(slot)].data();
}

} // namespace CurrentInstanceSlots
