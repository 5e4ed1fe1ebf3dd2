// "一键拨号设置": the name and number of each keypad key 1 to 9, which a long press on that key calls.
// Stored whole in "OneKeyConfig" as "1".."9" -> [name, number].
#pragma once

#include <QLabel>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QString>

#include "ui/ActionSheet.h"
#include "ui/AlertView.h"
#include "ui/ViewController.h"

#include "ui/KfAlertPrompt2.h"
#include "ui/ElidingLabel.h"

// GUI thread only, like every screen.
class OneKeyDialConfigController : public ViewController, public ActionSheetDelegate, public AlertViewDelegate
{
    Q_OBJECT
public:
    OneKeyDialConfigController();
    ~OneKeyDialConfigController() override;

    static OneKeyDialConfigController *current();

    void viewDidLoad() override;
    // Gives the key being edited this number and name; refused numbers leave the key as it was.
    void setOneKeyDialConfig(const QString &name, const QString &phoneNum);
    void onSetOneKeyClick(int key);
    void onAddOneKeyDialConfig();
    void resetView();
    void setView();

    void actionSheetDidDismissWithButtonIndex(ActionSheet *sheet, int buttonIndex) override;
    void alertViewClickedButtonAtIndex(AlertView *alert, int buttonIndex) override;

    int clickKey() const { return m_clickKey; }
    // Key k (1-9) at index k - 1.
    QPushButton *button(int key) const { return m_buttons.value(key - 1); }
    QLabel *nameLabel(int key) const { return m_names.value(key - 1); }
    QLabel *phoneNumLabel(int key) const { return m_numbers.value(key - 1); }
    QLabel *emptyImage(int key) const { return m_empty.value(key - 1); }
    ActionSheet *sheet() const { return m_sheet; }
    KfAlertPrompt2 *prompt() const { return m_prompt; }

    static const QString kEmptyNumber;
    static const QString kTooShort;
    static const QString kWrongForm;

private:
    // The message of the first check the number fails, or "" when it passes.
    static QString refusalOf(const QString &phoneNum);
    void store(const QString &name, const QString &phoneNum);
    void initButtonUI();

    int m_clickKey = 0;
    QList<QPushButton *> m_buttons;
    QList<ElidingLabel *> m_names;
    QList<ElidingLabel *> m_numbers;
    QList<QLabel *> m_empty;
    QPointer<ActionSheet> m_sheet;
    QPointer<KfAlertPrompt2> m_prompt;
};
