/*
 * Setting text and changing the font both lead to adjustToText, which measures the stored text in
 * the current font.
 */
#include "ui/auto_size_label.h"

#include <QEvent>
#include <QFontMetrics>

AutoSizeLabel::AutoSizeLabel(QWidget* parent)
    : QLabel(parent) {
    // Markup stays literal, so the characters measured are those drawn.
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void AutoSizeLabel::setText(const QString& text) {
    QLabel::setText(text);
    adjustToText();
}

void AutoSizeLabel::adjustToText() {
    const QFontMetrics metrics(font());
    // An empty string would measure zero wide.
    const QString measured = text().isEmpty() ? QStringLiteral(" ") : text();
    resize(metrics.horizontalAdvance(measured), metrics.height());
}

void AutoSizeLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        adjustToText();
}
