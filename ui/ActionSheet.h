#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "ui/DimmedBackdrop.h"
#include "ui/FollowedDelegate.h"

class ActionSheet;
class QLabel;
class QPushButton;
class QVBoxLayout;

class ActionSheetDelegate
{
public:
    virtual ~ActionSheetDelegate() = default;
    virtual void actionSheetDidDismissWithButtonIndex(ActionSheet *sheet, int buttonIndex) = 0;
};

// A sheet that rises from the bottom of a view over a dimmed layer: a title, content such as a picker,
// then the other buttons (indices from 0) and the cancel button last. Any button closes it; it
// deletes itself after telling its delegate.
class ActionSheet : public DimmedBackdrop
{
    Q_OBJECT
public:
    ActionSheet(const QString &title, ActionSheetDelegate *delegate, const QString &cancelButtonTitle,
        const QStringList &otherButtonTitles);

    QString title() const { return m_title; }
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    int cancelButtonIndex() const { return m_cancelIndex; }
    QPushButton *buttonAtIndex(int index) const;
    // Content laid between the title and the buttons: x and width from the frame (0 width: the
    // sheet's width), height from the frame (0: the default picker height).
    void addSubview(QWidget *view, const QRect &frame);
    // The content with that tag property ("tag"), or of that PickerView tag.
    QWidget *viewWithTag(int tag) const;

    void showInView(QWidget *view);
    void dismissWithClickedButtonIndex(int index);
    // The sheet goes as if no button was tapped, its delegate untold (its session ended).
    void closeUnanswered();

private:
    FollowedDelegate<ActionSheetDelegate> m_delegate;
    QString m_title;
    int m_tag = 0;
    int m_cancelIndex = -1;
    QWidget *m_panel = nullptr;
    QVBoxLayout *m_content = nullptr;
    QList<QPushButton *> m_buttons;
    QList<QWidget *> m_subviews;
    bool m_answered = false;
    quint64 m_session = 0;

protected:
    // The panel sits at the bottom of the view it covers, as wide as the view.
    void layoutOverView() override;
    bool escapePressed() override;
};
