/*
 * Answers a choice of number either at once or through an ActionSheet. showSelectView keeps the
 * list, and the menu's answer comes back as an index through ChooserSheetDelegate to
 * clickedButtonAtIndex, which looks it up in that list for the delegate.
 */
#include "contacts/MultiSelectNumView.h"

#include <QApplication>
#include <QWidget>

#include "ui/ActionSheet.h"

namespace {

// Answers the menu for the one chooser.
class ChooserSheetDelegate : public ActionSheetDelegate
{
public:
    void actionSheetDidDismissWithButtonIndex(ActionSheet *, int index) override
    {
        MultiSelectNumView::sharedInstance()->clickedButtonAtIndex(index);
    }
};

QWidget *hostWindow()
{
    if (QWidget *active = QApplication::activeWindow())
        return active->window();
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && top->isWindow() && !qobject_cast<DimmedBackdrop *>(top))
            return top;
    }
    return nullptr;
}

} // namespace

MultiSelectNumView *MultiSelectNumView::sharedInstance()
{
    static MultiSelectNumView *instance = new MultiSelectNumView();
    return instance;
}

void MultiSelectNumView::showSelectView(const QStringList &numbers)
{
    m_numList = numbers;
    if (numbers.isEmpty())
        return;
    if (numbers.size() == 1 || (numbers.size() == 2 && (numbers[0].isEmpty() || numbers[1].isEmpty()))) {
        // An empty first entry and "555" give "555", as does the reverse; two empty entries hand
        // over an empty string.
        const QString number = numbers[0].isEmpty() && numbers.size() == 2 ? numbers[1] : numbers[0];
        if (m_delegate)
            m_delegate->GiveSelectedNum(number);
        return;
    }
    // Every number is offered: a person with six numbers can still reach the sixth.
    static ChooserSheetDelegate answer;
    auto *sheet = new ActionSheet(title(), &answer, QStringLiteral("取消"), numbers);
    m_sheet = sheet;
    sheet->showInView(hostWindow());
}

void MultiSelectNumView::clickedButtonAtIndex(int index)
{
    // Cleared before the delegate is told, because its reaction may open the next menu, whose
    // sheet must stay in m_sheet.
    m_sheet = nullptr;
    if (index >= 0 && index < m_numList.size() && m_delegate)
        m_delegate->GiveSelectedNum(m_numList.at(index));
}
