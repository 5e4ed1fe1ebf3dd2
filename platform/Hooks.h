#pragma once

// Hooks: how a subsystem calls into one built after it. The caller owns a table of hooks; the app's
// start-up (app/) installs every member; an unset member does nothing and answers the empty value of
// its result (false, 0, "", nullptr, nothing), so a subsystem runs before the one it calls exists.
//
// A table is a struct deriving from HookTable<itself>, one line per member:
//
//     struct ProfileHooks : HookTable<ProfileHooks>
//     {
//         // The home-location text of a number; "" when it knows none.
//         Hook<QString(const QString &number)> phoneNumberAttributionTo { this, "phoneNumberAttributionTo" };
//     };
//
//     ProfileHooks::instance().phoneNumberAttributionTo = [](const QString &n) { ... };   // app/
//     const QString home = ProfileHooks::instance().phoneNumberAttributionTo(number);       // caller
//
// That line is the only place the member is named: each member enrols in its table and each table in
// one process-wide list, so the start-up check that app/ set every member (Hooks::unsetNames), and the
// reset between tests (Hooks::resetAll), cover every table without a list kept by hand. A member that
// may stay unset in a complete app says so where it is declared (HookMember::OnPurpose).
//
// Any thread: installing, testing and calling a hook are safe from any thread; the call runs on the
// caller's thread, outside any lock, so a hook may install hooks or call others.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <typeinfo>
#include <utility>
#include <vector>

class HookTableBase;

// What a table knows of a member, whatever its signature.
class HookMember
{
public:
    // Whether the complete app may leave the member unset.
    enum Unset { Reported, OnPurpose };

    HookMember(const HookMember &) = delete;
    HookMember &operator=(const HookMember &) = delete;

    const char *name() const { return m_name; }
    bool mayStayUnset() const { return m_unset == OnPurpose; }
    virtual bool isSet() const = 0;
    virtual void reset() = 0;

protected:
    HookMember(HookTableBase *table, const char *name, Unset unset);
    ~HookMember() = default;

private:
    const char *m_name;
    Unset m_unset;
};

template<typename Signature>
class Hook;

template<typename R, typename... Args>
class Hook<R(Args...)> final : public HookMember
{
public:
    using Function = std::function<R(Args...)>;

    Hook(HookTableBase *table, const char *name, Unset unset = Reported)
        : HookMember(table, name, unset)
    {
    }

    // Installs the hook; nullptr (or an empty function) unsets it.
    Hook &operator=(Function function)
    {
        auto installed = function ? std::make_shared<const Function>(std::move(function)) : nullptr;
        std::lock_guard lock(m_mutex);
        m_function = std::move(installed);
        return *this;
    }

    explicit operator bool() const { return isSet(); }
    bool isSet() const override { return load() != nullptr; }
    void reset() override { *this = nullptr; }

    // Runs the hook; unset, it does nothing and answers R's empty value.
    R operator()(Args... args) const
    {
        const auto function = load();
        if (!function)
            return R();
        return (*function)(std::forward<Args>(args)...);
    }

    // The installed function (empty when unset), for handing on to code that takes a std::function.
    Function function() const
    {
        const auto function = load();
        return function ? *function : Function();
    }

private:
    std::shared_ptr<const Function> load() const
    {
        std::lock_guard lock(m_mutex);
        return m_function;
    }

    mutable std::mutex m_mutex;
    std::shared_ptr<const Function> m_function;
};

// The part of a table the process-wide list sees.
class HookTableBase
{
public:
    HookTableBase(const HookTableBase &) = delete;
    HookTableBase &operator=(const HookTableBase &) = delete;

    // The table's type name ("AppServices", "PjSipObject::AlertHooks").
    QString name() const;
    const std::vector<HookMember *> &members() const { return m_members; }
    // Unsets every member.
    void reset();

protected:
    explicit HookTableBase(const std::type_info &type)
        : m_type(type)
    {
    }
    ~HookTableBase() = default;
    // Puts the one instance of a table in the process-wide list.
    static void enrol(HookTableBase &table);

private:
    friend class HookMember;
    const std::type_info &m_type;
    std::vector<HookMember *> m_members;
};

// The base of every table: one instance per process, created on first use and, for every table whose
// code is linked into the program, before main() runs, so the start-up check sees tables nobody
// touched yet. The instance is never destroyed: a worker ending after main() may still call through it.
template<typename Table>
class HookTable : public HookTableBase
{
public:
    static Table &instance()
    {
        static Table *const table = [] {
            auto *made = new Table;
            enrol(*made);
            return made;
        }();
        (void)&s_enrolled; // naming s_enrolled makes it exist, and its initialiser runs at load
        return *table;
    }

protected:
    HookTable()
        : HookTableBase(typeid(Table))
    {
    }

private:
    static inline const bool s_enrolled = (instance(), true);
};

namespace Hooks {

// "Table.member" of every member left unset that the app must set, tables by name, members in
// declaration order.
QStringList unsetNames();
// Unsets every member of every table (between tests).
void resetAll();

} // namespace Hooks
