#pragma once
// A small push button that shows a colour as a swatch; a click opens the colour dialog
// (through the dialog seam, so tests answer it) and a chosen colour becomes the button's.
// Colours are COLORREF values (0x00BBGGRR), as the settings keep them.

#include <QPushButton>

#include <cstdint>

class CColorButton : public QPushButton
{
    Q_OBJECT
public:
    explicit CColorButton(QWidget *parent = nullptr);

    void SetColor(std::uint32_t colorref);
    std::uint32_t GetColor() const { return m_color; }

    /// The caption of the colour dialog.
    void SetDialogCaption(const QString &caption) { m_caption = caption; }

signals:
    /// After the dialog gave a colour (also when it is the same one).
    void colorChosen(std::uint32_t colorref);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void Choose();

    std::uint32_t m_color = 0;
    QString m_caption;
};
