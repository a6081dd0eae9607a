#pragma once

#include <QToolButton>

#include <functional>
#include <optional>

namespace Velmorant {

// The borderless 25 by 25 button of the screens: it shows a symbol and explains itself in its
// tooltip, never in drawn text.
class IconButton : public QToolButton {
    Q_OBJECT
public:
    IconButton(const QString &symbol, const QString &title, std::function<void()> action,
        QWidget *parent = nullptr);

    const QString &symbol() const { return m_symbol; }
    const QString &title() const { return m_title; }
    // True when the symbol has no bundled drawing and the button shows its stand-in text.
    bool showsFallback() const { return m_fallback; }

    void setSymbol(const QString &symbol);
    void setTitle(const QString &title);
    void setAction(std::function<void()> action) { m_action = std::move(action); }
    // Draws the symbol in a fixed colour (the white symbols of the title bars), or in the
    // palette's colour again when none is given.
    void setSymbolColour(std::optional<QColor> colour);

private:
    void refreshIcon();

    QString m_symbol;
    QString m_title;
    std::function<void()> m_action;
    std::optional<QColor> m_colour;
    bool m_fallback = false;
};

} // namespace Velmorant
