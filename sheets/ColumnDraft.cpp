/*
 * Turns a column read from the server into an editable draft and tells whether its original
 * default can still be written back. The plain column fields are taken first; where a definition
 * line exists, its parsed default then replaces theirs, and JSON replaces the type.
 */
#include "sheets/ColumnDraft.h"

#include "core/ColumnDefinition.h"

namespace Velmorant {

ColumnDraft ColumnDraft::fromColumn(const ColumnInfo &column)
{
    ColumnDraft draft;
    draft.name = column.name;
    draft.type = column.type.toUpper();
    draft.nullable = column.nullable;
    draft.primary = column.primary;
    draft.autoIncrement = column.extra.toUpper().contains(u"AUTO_INCREMENT");
    draft.defaultValue = column.defaultValue;
    if (column.definition) {
        const ColumnDefinition definition = ColumnDefinition::parse(*column.definition);
        if (definition.json)
            draft.type = QStringLiteral("JSON");
        using Default = ColumnDefinition::Default;
        if (definition.defaultKind == Default::None || definition.defaultKind == Default::Null) {
            draft.defaultValue = std::nullopt;
        } else if (definition.defaultKind == Default::Literal) {
            // The server's exact bytes win over the parsed text. The field shows them decoded,
            // which can lose information.
            draft.literalDefault = column.exactDefault.value_or(definition.defaultText.toUtf8());
            draft.defaultValue = QString::fromUtf8(*draft.literalDefault);
        } else {
            draft.defaultValue = definition.defaultText;
        }
    }
    return draft;
}

// Compares in decoded form: a byte FF shows as U+FFFD, still matches while untouched, and comes
// back as FF. Another text, or none, gives up the original.
std::optional<QByteArray> ColumnDraft::keptDefault() const
{
    if (literalDefault && defaultValue == QString::fromUtf8(*literalDefault))
        return literalDefault;
    return std::nullopt;
}

namespace ColumnDrafts {

std::vector<ColumnDraft> initial()
{
    ColumnDraft key;
    key.name = QStringLiteral("id");
    key.type = QStringLiteral("BIGINT");
    key.nullable = false;
    key.primary = true;
    key.autoIncrement = true;
    ColumnDraft name;
    name.name = QStringLiteral("name");
    return {key, name};
}

} // namespace ColumnDrafts
} // namespace Velmorant
