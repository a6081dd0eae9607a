#pragma once

#include <QFont>
#include <QHash>
#include <QPixmap>
#include <QSet>
#include <QString>
#include <QWidget>

#include <vector>

class QModelIndex;

namespace Velmorant {

class NavigatorModel;

// Draws the navigator's model as its tree: a header per database with a disclosure control and
// a label, and the tables of an expanded database in a rounded box below it. It makes no widget
// per row and paints only the rows in view, so thousands of tables cost no more than a few; the
// host scrolls it. Clicks and the table menu are reported, never acted on here.
class NavigatorTree : public QWidget {
    Q_OBJECT
public:
    explicit NavigatorTree(NavigatorModel *model, QWidget *parent = nullptr);

    void setExpanded(const QSet<QString> &expanded);

    // Where a row of the model is drawn, in this widget's coordinates: a database's header line,
    // a table's or "No tables"' line. Null when the row is not drawn.
    QRect rowRect(const QModelIndex &index) const;
    // The disclosure control of a database row.
    QRect disclosureRect(const QModelIndex &database) const;
    // A database's header with its box of tables, if it is expanded.
    QRect databaseRect(const QModelIndex &database) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void disclosureClicked(const QString &database);
    void databaseClicked(const QString &database);
    void tableClicked(const QString &database, const QString &table);
    void tableMenuRequested(const QString &database, const QString &table, const QPoint &global);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    enum class Part { None, Disclosure, Database, Table };
    // One drawn line; `child` is -1 for a database's header.
    struct Line {
        int top = 0;
        int height = 0;
        int database = 0;
        int child = -1;
    };
    // The rounded box behind the tables of one expanded database.
    struct Box {
        int top = 0;
        int bottom = 0;
    };
    struct Hit {
        Part part = Part::None;
        QString database;
        QString table;
        friend bool operator==(const Hit &, const Hit &) = default;
    };

    // Where every line goes; worked out when first needed after a change, so that a burst of
    // changes to the model costs one pass.
    struct Layout {
        std::vector<Line> lines;
        std::vector<Box> boxes;
        // Per database row: its header line, and its first table line when expanded (else -1).
        std::vector<int> headerLine;
        std::vector<int> firstChildLine;
        int height = 0;
    };

    void takeFonts();
    void invalidate();
    const Layout &layout() const;
    void repaintRows(const QModelIndex &first, const QModelIndex &last);
    int lineAt(int y) const;
    Hit hitAt(const QPoint &point) const;
    QRect lineRect(const Line &line) const;
    QRect boxRect(const Box &box) const;
    const QPixmap &symbol(const QString &name, const QColor &colour, int size);

    NavigatorModel *m_model;
    QSet<QString> m_expanded;

    QFont m_nameFont;
    QFont m_currentFont;
    QFont m_noneFont;
    int m_headerHeight = 0;
    int m_tableHeight = 0;
    int m_noneHeight = 0;

    mutable Layout m_layout;
    mutable bool m_stale = true;

    Hit m_pressed;
    QHash<QString, QPixmap> m_symbols;
};

} // namespace Velmorant
