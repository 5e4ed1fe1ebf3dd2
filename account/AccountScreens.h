#pragma once

#include <QString>

#include <functional>

#include "platform/Hooks.h"

class ViewController;

// Makers of the signed-out screens that the login entry opens but that arrive with their own features
// (registration, password reset, country-code picker, feature tour). Until one is installed, its entry
// point does nothing.
struct AccountScreens : HookTable<AccountScreens>
{
    // The app calls every member on the GUI thread, except those marked "any thread".
    // Registration step 1 for this number and country code ("0086" form).
    Hook<ViewController *(const QString &number, const QString &countryCode)> registController { this, "registController" };
    // The password-reset code screen: number, code-count number, country code.
    Hook<ViewController *(const QString &number, int countNumber, const QString &countryCode)>
        getPwdController { this, "getPwdController" };
    // The password-reset number screen.
    Hook<ViewController *(const QString &number, const QString &countryCode)>
        getPwdFirstStepViewController { this, "getPwdFirstStepViewController" };
    // The country-code picker; it answers with (name, code without "00").
    Hook<ViewController *(std::function<void(const QString &name, const QString &code)> answer)>
        countryCodeSelectViewController { this, "countryCodeSelectViewController" };
    // The country or region name of a calling code without "00".
    Hook<QString(const QString &code)> countryByCode { this, "countryByCode" };
    // The address-book uploads after a login (contacts feature); any thread (the automatic sign-in
    // does its after-login work on its own queue).
    Hook<void()> threadUploadAllContact { this, "threadUploadAllContact" };
    Hook<void()> threadDiffContacts { this, "threadDiffContacts" };
    Hook<void()> threadUploadAddContact { this, "threadUploadAddContact" };
};

// Installs the account screens and hooks into the shell's tables (start-up).
void installAccountServices();
