/*
 * Connects the person detail to the group chooser and lets a group change reload the contacts tab.
 */
#include "app/ContactGroupsWiring.h"

#include "contacts/ContactGroupManageViewController.h"
#include "contacts/ContactHooks.h"
#include "contacts/ContactInfoHooks.h"
#include "contacts/ContactsView.h"

void installContactGroups()
{
    ContactInfoHooks::instance().makeContactGroupManage
        = [](const QStringList &groupIds, int rcdId) -> ViewController * {
        return new ContactGroupManageViewController(groupIds, rcdId);
    };
    auto &hooks = ContactHooks::instance();
    // Reloads by the tab's current title, which keeps the chosen group; without a live tab it does
    // nothing.
    hooks.contactsReloadCurrentGroup = [] {
        if (ContactsView *view = ContactsView::current())
            view->loadOneGruopInfo(view->currentTitle());
    };
}
