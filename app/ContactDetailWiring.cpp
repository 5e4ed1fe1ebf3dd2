/*
 * Fills two hooks: one refreshes the person detail on show, the other opens it for a given person.
 * Both look up the live view or tab when called, so installing them needs no screen to exist yet.
 */
#include "app/ContactDetailWiring.h"

#include <QString>

#include "contacts/ContactHooks.h"
#include "contacts/ContactInfoView.h"
#include "contacts/ContactsView.h"
#include "shell/AppServices.h"
#include "shell/NavigationController.h"
#include "shell/TabBarController.h"
#include "shell/VoxlAppDelegate.h"

namespace {

// Null while there is no tab shell; the caller then shows nothing.
NavigationStack *selectedTabStack()
{
    TabBarController *tabs = VoxlAppDelegate::sharedInstance()->tabBarController();
    return tabs ? tabs->selectedViewController() : nullptr;
}

} // namespace

void installContactDetail()
{
    AppServices::instance().refreshContactInfo = [] {
        if (ContactInfoView *view = ContactInfoView::current())
            view->refreshContactInfo();
    };
    auto &hooks = ContactHooks::instance();
    // The contacts tab shows the detail when it is up; otherwise the selected tab pushes it.
    hooks.contactsOnContactInfoShow = [](const ContactInfoPtr &contact, const QString &name) {
        if (ContactsView *contacts = ContactsView::current()) {
            contacts->onContactInfoShow(contact, name);
            return;
        }
        NavigationStack *stack = selectedTabStack();
        if (!stack)
            return;
        // The contact is set before the push, so the stack receives a screen that already has its
        // person.
        auto *view = new ContactInfoView();
        view->showContact(contact, name);
        stack->pushViewController(withBottomBarHidden(view), true);
    };
}
