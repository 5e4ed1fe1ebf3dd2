#pragma once

#include <QString>

#include <functional>

class ViewController;

// Makers of the signed-out screens that the login entry opens but that arrive with their own features
// (registration, password reset, country-code picker, feature tour). Until one is installed, its entry
// point does nothing.
struct AccountScreens
{
    // Registration step 1 for this number and country code ("0086" form).
    std::function<ViewController *(const QString &number, const QString &countryCode)> registController;
    // The password-reset code screen: number, code-count number, country code.
    std::function<ViewController *(const QString &number, int countNumber, const QString &countryCode)>
        getPwdController;
    // The password-reset number screen.
    std::function<ViewController *(const QString &number, const QString &countryCode)>
        getPwdFirstStepViewController;
    // The country-code picker; it answers with (name, code without "00").
    std::function<ViewController *(std::function<void(const QString &name, const QString &code)> answer)>
        countryCodeSelectViewController;
    // The country or region name of a calling code without "00".
    std::function<QString(const QString &code)> countryByCode;
    // The address-book uploads after a login (contacts feature).
    std::function<void()> threadUploadAllContact;
    std::function<void()> threadDiffContacts;
    std::function<void()> threadUploadAddContact;

    static AccountScreens &instance();
};

// Installs the account screens and hooks into the shell's tables (start-up).
void installAccountServices();
