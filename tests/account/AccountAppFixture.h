#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QToolButton>

#include "account/AccountScreens.h"
#include "account/LoginEntryViewController.h"
#include "shell/AppServices.h"
#include "shell/ShellScreens.h"
#include "shell/TabBarController.h"
#include "shell/VoxlAppDelegate.h"
#include "support/WebServiceFixture.h"
#include "support/control/WidgetAudit.h"
#include "ui/AlertView.h"
#include "ui/QvProgressHUD.h"

// The app launched signed out against the in-process service, with the account screens installed as at
// start-up.
class AccountAppFixture : public WebServiceFixture
{
protected:
    void SetUp() override
    {
        WebServiceFixture::SetUp();
        installAccountServices();
    }
    void TearDown() override
    {
        for (AlertView *alert : AlertView::visibleAlerts())
            delete alert;
        VoxlAppDelegate::shutDown();
        WebServiceFixture::TearDown();
    }
    static LoginEntryViewController *launch()
    {
        auto *app = VoxlAppDelegate::sharedInstance();
        app->didFinishLaunching();
        return qobject_cast<LoginEntryViewController *>(app->entryViewController());
    }
    // The shared notice's text while it shows.
    static QString notice()
    {
        auto *hud = QvProgressHUD::existingInstance();
        return hud && hud->isShowing() ? hud->labelText() : QString();
    }
    // Every button inside the field (its clear button once it holds text) takes a click where it is
    // drawn: nothing of the screen lies over it.
    static void expectFieldButtonsOnTop(QLineEdit *field)
    {
        int shown = 0;
        for (QToolButton *button : field->findChildren<QToolButton *>()) {
            if (!button->isVisible())
                continue;
            ++shown;
            const QWidget *found = QApplication::widgetAt(button->mapToGlobal(button->rect().center()));
            EXPECT_EQ(found, button) << "a click on the field's button reaches "
                                     << widgetaudit::describe(found).toStdString();
        }
        EXPECT_GT(shown, 0) << "the field shows no clear button";
    }
    static bool onTheTabBar()
    {
        auto *app = VoxlAppDelegate::sharedInstance();
        return app->tabBarController() && app->tabBarController()->isVisible();
    }
};
