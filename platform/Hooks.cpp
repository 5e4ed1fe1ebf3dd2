/*
 * Keeps a process-wide register of hook tables, each listing its own members, so that all can be
 * reset or searched for unset hooks at once. Tables enrol themselves by address, and both
 * operations work on a sorted copy of the register.
 */
#include "platform/Hooks.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace {

struct Enrolled
{
    std::mutex mutex;
    std::vector<HookTableBase *> tables;
};

Enrolled &enrolled()
{
    // Built on first use, so enrolment works during static initialisation, and never deleted, so
    // it stays valid during exit.
    static auto *all = new Enrolled;
    return *all;
}

std::vector<HookTableBase *> tablesByName()
{
    std::vector<HookTableBase *> tables;
    {
        std::lock_guard lock(enrolled().mutex);
        tables = enrolled().tables;
    }
    // Enrolment order can vary with static initialisation; sorting gives a stable order.
    std::sort(tables.begin(), tables.end(),
        [](const HookTableBase *a, const HookTableBase *b) { return a->name() < b->name(); });
    return tables;
}

} // namespace

HookMember::HookMember(HookTableBase *table, const char *name, Unset unset)
    : m_name(name)
    , m_unset(unset)
{
    // The table keeps this raw address, so a member must not move.
    table->m_members.push_back(this);
}

QString HookTableBase::name() const
{
    int status = 0;
    char *readable = abi::__cxa_demangle(m_type.name(), nullptr, nullptr, &status);
    const QString name = QString::fromLatin1(status == 0 && readable ? readable : m_type.name());
    // __cxa_demangle allocates with malloc; the QString above already holds its own copy.
    std::free(readable);
    return name;
}

void HookTableBase::reset()
{
    for (HookMember *member : m_members)
        member->reset();
}

void HookTableBase::enrol(HookTableBase &table)
{
    std::lock_guard lock(enrolled().mutex);
    enrolled().tables.push_back(&table);
}

namespace Hooks {

QStringList unsetNames()
{
    QStringList names;
    for (const HookTableBase *table : tablesByName()) {
        for (const HookMember *member : table->members()) {
            if (!member->isSet() && !member->mayStayUnset())
                names.append(table->name() + u'.' + QLatin1String(member->name()));
        }
    }
    return names;
}

void resetAll()
{
    for (HookTableBase *table : tablesByName())
        table->reset();
}

} // namespace Hooks
