#pragma once

#include <QFont>
#include <QHash>
#include <QPixmap>
#include <QSet>
#include <QString>
#include <QTreeView>

class QModelIndex;

namespace Velmorant {

class NavigatorModel;

// The navigator's model as its tree: a header per database with a disclosure control and a
// label, and the tables of an expanded database in a rounded box below it. An item view with a
// delegate that draws those rows, so that it takes the focus, moves a current row with the
// arrow keys and shows its rows to assistive tools; it paints only the rows in view. It is as
// tall as its rows and the host scrolls it. Clicks, keys and the table menu are reported, never
// acted on here.
class NavigatorTree : public QTreeView {
    Q_OBJECT
public:
    explicit NavigatorTree(NavigatorModel *model, QWidget *parent = nullptr);

    // The databases shown open, by name: the navigator's own state.
    void showExpanded(const QSet<QString> &expanded);

    // Where a row of the model is drawn, in the viewport's coordinates: a database's header
    // line, a table's or "No tables"' line. Null when the row is not drawn.
    QRect rowRect(const QModelIndex &index) const;
    // The disclosure control of a database row.
    QRect disclosureRect(const QModelIndex &database) const;
    // A database's header with its box of tables, if it is expanded.
    QRect databaseRect(const QModelIndex &database) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The tree shows all its rows: scrolling to one asks the host to bring it into view.
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;

    // What the delegate draws with.
    const QFont &nameFont() const { return m_nameFont; }
    const QFont &currentFont() const { return m_currentFont; }
    const QFont &noneFont() const { return m_noneFont; }
    int headerHeight() const { return m_headerHeight; }
    int tableHeight() const { return m_tableHeight; }
    int noneHeight() const { return m_noneHeight; }
    const QPixmap &symbol(const QString &name, const QColor &colour, int size);
    // The keyboard is in use here: the current row is shown.
    bool showsCurrent() const { return m_keyboardUsed && hasFocus(); }

signals:
    // The user opened or closed a database: its disclosure control, the arrow keys.
    void expansionRequested(const QString &database, bool expanded);
    void databaseClicked(const QString &database);
    void tableClicked(const QString &database, const QString &table);
    void tableMenuRequested(const QString &database, const QString &table, const QPoint &global);
    // A row, in this widget's coordinates, that the host should scroll into view.
    void revealRequested(const QRect &area);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;
    void updateGeometries() override;

private:
    enum class Part { None, Disclosure, Database, Table };
    struct Hit {
        Part part = Part::None;
        QString database;
        QString table;
        friend bool operator==(const Hit &, const Hit &) = default;
    };

    void takeFonts();
    void relayout();
    void syncExpanded();
    void reportExpansion(const QModelIndex &index, bool expanded);
    Hit hitAt(const QPoint &point) const;
    void press(QMouseEvent *event);
    void openCurrent();
    void showCurrentMenu();
    int contentHeight() const;

    NavigatorModel *m_model;
    QSet<QString> m_expanded;
    bool m_syncing = false;

    QFont m_nameFont;
    QFont m_currentFont;
    QFont m_noneFont;
    int m_headerHeight = 0;
    int m_tableHeight = 0;
    int m_noneHeight = 0;

    mutable int m_height = -1;
    Hit m_pressed;
    bool m_keyboardUsed = false;
    QHash<QString, QPixmap> m_symbols;
};

} // namespace Velmorant
