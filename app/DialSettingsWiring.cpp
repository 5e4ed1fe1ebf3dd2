/*
 * Fills the shared hook tables so that the keypad, the dial configuration view and the contact
 * picker reach the dial settings screens through callables. The openers build a new screen at each
 * call, while the picker's results go to whichever settings screen is current at that moment.
 */
#include "app/DialSettingsWiring.h"

#include <QList>
#include <QPair>
#include <QString>

#include "contacts/ContactHooks.h"
#include "dialer/CallRecViewController.h"
#include "dialer/ConfigNotUsePhoneNumController.h"
#include "dialer/IpDialConfigController.h"
#include "dialer/KeypadController.h"
#include "dialer/OneKeyDialConfigController.h"
#include "settings/DialConfigView.h"

void installDialSettings()
{
    auto &keypad = KeypadHooks::instance();
    keypad.makeCallRecViewController
        = [](const CallRecord &record, const QString &number, const QString &name) -> ViewController * {
        auto *detail = new CallRecViewController;
        detail->showCallRecView(record, number, name);
        return detail;
    };
    keypad.makeOneKeyDialConfigController
        = []() -> ViewController * { return new OneKeyDialConfigController; };
    DialConfigView::Openers::instance().ipDialConfig
        = []() -> ViewController * { return new IpDialConfigController; };

    // The contact picker hands its choices to the settings screen that opened it, found by its slot.
    auto &hooks = ContactHooks::instance();
    hooks.oneKeyDialSetConfig = [](const QString &name, const QString &number) {
        if (OneKeyDialConfigController *screen = OneKeyDialConfigController::current())
            screen->setOneKeyDialConfig(name, number);
    };
    hooks.exceptionNumbersChosen = [](const QList<QPair<QString, QString>> &chosen) {
        // Looked up when the picker answers, not at install time, since the screen can come and
        // go; without one the whole choice is dropped.
        ConfigNotUsePhoneNumController *screen = ConfigNotUsePhoneNumController::current();
        if (!screen)
            return;
        for (const auto &[name, number] : chosen)
            screen->setConfigNotUsePhoneNum(name, number);
        // One refresh after the whole batch, outside the loop; an empty choice still refreshes.
        screen->refReshTableView();
    };
}
