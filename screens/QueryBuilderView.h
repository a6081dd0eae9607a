#pragma once

#include "controls/Picker.h"
#include "core/VisualQuery.h"
#include "session/ServerSession.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;

namespace Velmorant {

class QueryBuilderSourceSection;
class QueryBuilderColumnsSection;
class QueryBuilderJoinsSection;
class QueryBuilderFiltersSection;
class QueryBuilderGroupSection;
class QueryBuilderSortSection;
class SQLEditor;

// The values the builder screen derives from its session, apart from its widgets.
namespace QueryBuilderRules {

// The columns the sections offer: those of the source table, then of each join's table, all of
// the builder's database, in order; a table named twice gives its columns twice.
std::vector<BuilderColumn> options(const BuilderSpec &builder, const ColumnMap &columns);
// The generated statement, or "-- " and the reason none can be built.
QString previewText(const BuilderSpec &builder);
// The title of the editor tab a generated statement opens in.
QString editorTitle(const BuilderSpec &builder);
bool canOpenInEditor(const BuilderSpec &builder, bool busy);
// True when the first column of that name listed for the option's table of the database is a
// key column.
bool isPrimary(const QString &database, const BuilderColumn &option, const ColumnMap &columns);

} // namespace QueryBuilderRules

// A column pop-up over builder options: the first entry shows the title and stands for the empty
// text, every other entry shows an option's table and column and stands for its id. It never
// changes its field by itself: a value no entry stands for stays the field's value until the user
// picks another.
class QueryBuilderColumnPicker : public Picker {
    Q_OBJECT
public:
    explicit QueryBuilderColumnPicker(const QString &title, QWidget *parent = nullptr);

    // Redraws the entries and the choice; unchanged values leave the box alone.
    void setOptions(const std::vector<BuilderColumn> &options);
    void setSelection(const QString &columnId);
    // The binding's write: the text the entry the user picked stands for.
    void setOnChosen(std::function<void(const QString &)> handler)
    {
        m_onChosen = std::move(handler);
    }

    // The ids the entries stand for, the title's empty text first.
    QStringList entryValues() const;

private:
    QString m_title;
    QStringList m_values;
    QString m_selection;
    std::function<void(const QString &)> m_onChosen;
};

// The query builder mode of one session: six sections that edit the session's builder on the
// left, the statement they produce on the right, with copy, open and run. It writes no SQL of its
// own: the preview is always what the builder builds.
class QueryBuilderView : public QWidget {
    Q_OBJECT
public:
    explicit QueryBuilderView(ServerSession *session, QWidget *parent = nullptr);
    ~QueryBuilderView() override;

    // None once the session is gone.
    ServerSession *session() const { return m_session; }

    std::vector<BuilderColumn> options() const;
    QString sql() const;

    // Shared look of the sections.
    static QWidget *section(const QString &number, const QString &title, QWidget *parent);
    static QLabel *hint(const QString &text, QWidget *parent);
    static QueryBuilderColumnPicker *columnPicker(const QString &title, QWidget *parent);

    // One write of the session's builder: a copy, changed by edit, stored back.
    void editBuilder(const std::function<void(BuilderSpec &)> &edit);

    QWidget *sourceSection() const;
    QWidget *columnsSection() const;
    QWidget *joinsSection() const;
    QWidget *filtersSection() const;
    QWidget *groupSection() const;
    QWidget *sortSection() const;
    SQLEditor *preview() const { return m_preview; }

public slots:
    void openInEditor();
    void runFromPreview();
    void copy();

protected:
    void showEvent(QShowEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    // Opens the generated statement in a new tab; false when the builder cannot build one.
    bool openTab();
    void refresh();
    void redraw();
    // Puts the form's controls into the Tab order where they are shown.
    void orderTabStops();

    QPointer<ServerSession> m_session;
    QPushButton *m_openButton = nullptr;
    QScrollArea *m_form = nullptr;
    // The form's controls in the Tab order as last put there.
    std::vector<QPointer<QWidget>> m_tabStops;
    SQLEditor *m_preview = nullptr;
    QueryBuilderSourceSection *m_source = nullptr;
    QueryBuilderColumnsSection *m_columns = nullptr;
    QueryBuilderJoinsSection *m_joins = nullptr;
    QueryBuilderFiltersSection *m_filters = nullptr;
    QueryBuilderGroupSection *m_group = nullptr;
    QueryBuilderSortSection *m_sort = nullptr;
    bool m_refreshing = false;
    bool m_again = false;
};

} // namespace Velmorant
