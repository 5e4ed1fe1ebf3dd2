#pragma once

#include <functional>

class QAbstractButton;

// Attaches one callback to a button's clicks, replacing an earlier one attached this way.
void handleControlEvent(QAbstractButton *button, std::function<void()> block);
