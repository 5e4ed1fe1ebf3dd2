#pragma once

#include <QPointer>
#include <QStringList>

class ActionSheet;

// Receives the number chosen.
class MultiSelectNumDelegate
{
public:
    virtual ~MultiSelectNumDelegate() = default;
    virtual void GiveSelectedNum(const QString &number) = 0;
    virtual void GiveSelectedNumName(const QString &number, const QString &name) = 0;
};

// Asks which of a person's numbers to use, in a themed menu over the window, and hands the choice to
// its delegate. One for the process.
class MultiSelectNumView
{
public:
    static MultiSelectNumView *sharedInstance();

    // The receiver of the next choice; set it before showSelectView, which may answer at once.
    void setDelegate(MultiSelectNumDelegate *delegate) { m_delegate = delegate; }
    MultiSelectNumDelegate *delegate() const { return m_delegate; }
    // One number (or two, one of them empty) is answered at once; more are offered, every one of them.
    void showSelectView(const QStringList &numbers);
    // The answer of the menu: a number index, or anything else for "取消".
    void clickedButtonAtIndex(int index);

    QStringList numList() const { return m_numList; }
    // The menu on screen, if any (tests answer it).
    ActionSheet *sheet() const { return m_sheet; }

    static QString title() { return QStringLiteral("请选择号码\n"); }

private:
    MultiSelectNumView() = default;
    QStringList m_numList;
    MultiSelectNumDelegate *m_delegate = nullptr;
    QPointer<ActionSheet> m_sheet;
};
