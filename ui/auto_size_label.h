#pragma once

#include <QLabel>

// A label that sizes itself to its text and keeps its left edge, as the window's labels do: as
// wide as the text (one blank when empty), as high as a line of its font.
class AutoSizeLabel : public QLabel {
    Q_OBJECT
    // Redeclared so that writes through the property system also resize.
    Q_PROPERTY(QString text READ text WRITE setText)

public:
    explicit AutoSizeLabel(QWidget* parent = nullptr);

    // Hides QLabel::setText: calls through a QLabel pointer would not resize.
    void setText(const QString& text);

    void adjustToText();

protected:
    void changeEvent(QEvent* event) override;
};
