/*
 * Fills the hook tables through which other code opens the account screens and reaches the login
 * state without naming their classes. Every entry is a lambda, so a screen is built only when its
 * hook is called, and each call returns a newly allocated object as a plain pointer.
 */
#include "account/AccountScreens.h"

#include "account/CountryCodeSelectViewController.h"
#include "account/GetPwdViewControllers.h"
#include "account/LoginBaseViewController.h"
#include "account/LoginEntryViewController.h"
#include "account/RegistViewControllers.h"
#include "core/CountryCodeTable.h"
#include "core/SessionHooks.h"
#include "shell/AppServices.h"
#include "shell/ShellScreens.h"

void installAccountServices()
{
    ShellScreens::instance().loginEntryViewController = [] { return new LoginEntryViewController; };
    auto &screens = AccountScreens::instance();
    screens.getPwdFirstStepViewController
        = [](const QString &number, const QString &code) -> ViewController * {
        return new GetPwdFirstStepViewController(number, code);
    };
    screens.registController = [](const QString &number, const QString &code) -> ViewController * {
        return new RegistController(number, code);
    };
    screens.getPwdController = [](const QString &number, int count, const QString &code) -> ViewController * {
        return new GetPwdController(number, count, code);
    };
    auto &services = AppServices::instance();
    services.getPasswordErrorReLoginFlag
        = [] { return LoginBaseViewController::getPasswordErrorReLoginFlag(); };
    services.uploadContact = [] { LoginBaseViewController::uploadContact(); };
    SessionHooks::instance().setPasswordErrorReLoginFlag
        = [](bool flag) { LoginBaseViewController::setPasswordErrorReLoginFlag(flag); };
    // The callback is moved into the picker, which calls it when a row is chosen.
    AccountScreens::instance().countryCodeSelectViewController
        = [](CountryCodeSelectViewController::Answer answer) {
              return new CountryCodeSelectViewController(std::move(answer));
          };
    // Takes the bare form, "86", as the picker answers it; the picker's own getCountryByCode takes
    // the stored form, "0086".
    AccountScreens::instance().countryByCode
        = [](const QString &code) { return CountryCodeTable::countryByBareCode(code); };
}
