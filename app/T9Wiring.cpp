/*
 * Fills four T9 slots of ContactHooks with lambdas that fetch the shared T9SearchManager at each
 * call, so installing them touches no manager; the three edit slots pass on only the record's id.
 */
#include "app/T9Wiring.h"

#include "contacts/ContactHooks.h"
#include "dialer/T9SearchManager.h"

void installT9Search()
{
    auto &hooks = ContactHooks::instance();
    hooks.t9InitSearchData = [] { T9SearchManager::sharedInstance()->initT9SearchData(); };
    hooks.t9AddOneNewSearchItem
        = [](int rcdId) { T9SearchManager::sharedInstance()->addOneNewSearchItem(rcdId); };
    hooks.t9ModifyOneSearchItem
        = [](int rcdId) { T9SearchManager::sharedInstance()->modifyOneSearchItem(rcdId); };
    hooks.t9DeleteOneSearchItem
        = [](int rcdId) { T9SearchManager::sharedInstance()->deleteOneSearchItem(rcdId); };
}
