#pragma once

class QAbstractButton;
class QWidget;

// Makes the caption drawn beside a button (the title under a round button) take clicks as the button
// does: pressing it presses the button, releasing it over the caption clicks it, a disabled button
// ignores both. The caption's mouse events go to the button as if they had landed on its centre.
void actAsButton(QWidget *caption, QAbstractButton *button);
