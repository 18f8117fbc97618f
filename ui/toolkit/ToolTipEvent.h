#pragma once
// Answers a tooltip event of a self-painted control: shows the text at the event's place,
// or hides any tip for an empty text. GUI thread.
#include <QString>

class QHelpEvent;
class QWidget;

void ShowToolTipFor(const QHelpEvent& event, const QString& text, QWidget* widget);
