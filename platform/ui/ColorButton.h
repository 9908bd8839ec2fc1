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

    /// Entries of a drop-down a click opens in place of the colour dialog: "Automatic" (the
    /// given colour) and "More Colors..." (the colour dialog). Both are off unless a caller
    /// turns them on, so buttons that only want the dialog keep it.
    void SetMenuEntries(bool automatic, bool moreColors, std::uint32_t automaticColor = 0);
    bool HasAutomaticEntry() const { return m_automatic; }
    bool HasMoreColorsEntry() const { return m_moreColors; }
    enum Entry { AutomaticEntry, MoreColorsEntry };
    /// What choosing an entry of the drop-down does.
    void ChooseEntry(Entry entry);

signals:
    /// After the dialog gave a colour (also when it is the same one).
    void colorChosen(std::uint32_t colorref);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void Choose();
    void AskForColor();

    std::uint32_t m_color = 0;
    QString m_caption;
    bool m_automatic = false;
    bool m_moreColors = false;
    std::uint32_t m_automaticColor = 0;
};
