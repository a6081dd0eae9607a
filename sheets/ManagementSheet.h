/*
 * Defines the kinds of administration task and derives from a kind its stable text key, its
 * visible title and the sheet's wording. The functions are pure switches or comparisons, and
 * fromRawValue inverts rawValue by trying each entry of allCases. A new kind therefore has to be
 * added to the enumeration, to allCases and to the switches together.
 */
#pragma once

#include <QString>

#include <array>
#include <cstddef>
#include <functional>
#include <optional>

namespace Velmorant {

// The administration tasks of the management sheet; the raw value is the case name.
enum class ManagementSheet {
    CreateDatabase,
    CreateTable,
    AddColumn,
    ModifyColumn,
    AddIndex,
    InsertRow,
    CreateUser,
    ImportCSV
};

// Lets QHash and QSet use a kind as key. They find this overload through the namespace of the
// argument's type, so it has to stay beside the enumeration.
inline size_t qHash(ManagementSheet kind, size_t seed = 0) noexcept
{
    return std::hash<int>()(int(kind)) ^ seed;
}

namespace ManagementSheets {

// fromRawValue recognises just the kinds listed here. The size is written out: raising it without
// adding an entry would fill the last slot with value 0, a second CreateDatabase.
inline constexpr std::array<ManagementSheet, 8> allCases = {
    ManagementSheet::CreateDatabase,
    ManagementSheet::CreateTable,
    ManagementSheet::AddColumn,
    ManagementSheet::ModifyColumn,
    ManagementSheet::AddIndex,
    ManagementSheet::InsertRow,
    ManagementSheet::CreateUser,
    ManagementSheet::ImportCSV,
};

// These strings are identities, used by id() and fromRawValue(), and are separate from the visible
// titles. Changing one makes text saved or passed under the former key unrecognised.
inline QString rawValue(ManagementSheet kind)
{
    switch (kind) {
    case ManagementSheet::CreateDatabase:
        return QStringLiteral("createDatabase");
    case ManagementSheet::CreateTable:
        return QStringLiteral("createTable");
    case ManagementSheet::AddColumn:
        return QStringLiteral("addColumn");
    case ManagementSheet::ModifyColumn:
        return QStringLiteral("modifyColumn");
    case ManagementSheet::AddIndex:
        return QStringLiteral("addIndex");
    case ManagementSheet::InsertRow:
        return QStringLiteral("insertRow");
    case ManagementSheet::CreateUser:
        return QStringLiteral("createUser");
    case ManagementSheet::ImportCSV:
        // ImportCSV leaves the switch and takes the return below, which also gives the function a
        // result on every path.
        break;
    }
    return QStringLiteral("importCSV");
}

// A kind's identity in lists is its raw value.
inline QString id(ManagementSheet kind)
{
    return rawValue(kind);
}

// Only the exact case name makes a kind: letter case counts.
inline std::optional<ManagementSheet> fromRawValue(const QString &text)
{
    // Searching with rawValue keeps the two directions in agreement without a second table:
    // "addIndex" is compared with four other keys before it matches AddIndex. Empty text matches
    // no key and gives nullopt.
    for (ManagementSheet kind : allCases) {
        if (rawValue(kind) == text)
            return kind;
    }
    return std::nullopt;
}

// Visible wording, which can differ from the key: ModifyColumn is "Edit column" and AddIndex is
// "Create index". ManagementRules::applyTitle puts it in lower case inside a question, so it has
// to read well there too.
inline QString title(ManagementSheet kind)
{
    switch (kind) {
    case ManagementSheet::CreateDatabase:
        return QStringLiteral("Create database");
    case ManagementSheet::CreateTable:
        return QStringLiteral("Create table");
    case ManagementSheet::AddColumn:
        return QStringLiteral("Add column");
    case ManagementSheet::ModifyColumn:
        return QStringLiteral("Edit column");
    case ManagementSheet::AddIndex:
        return QStringLiteral("Create index");
    case ManagementSheet::InsertRow:
        return QStringLiteral("Insert row");
    case ManagementSheet::CreateUser:
        return QStringLiteral("Create MySQL user");
    case ManagementSheet::ImportCSV:
        break;
    }
    return QStringLiteral("Import CSV");
}

// The account form and the CSV import build no single statement to preview.
inline bool showsPreview(ManagementSheet kind)
{
    return kind != ManagementSheet::CreateUser && kind != ManagementSheet::ImportCSV;
}

// Import has its own wording; the other seven kinds share one label.
inline QString primaryButtonTitle(ManagementSheet kind)
{
    return kind == ManagementSheet::ImportCSV ? QStringLiteral("Import rows")
                                              : QStringLiteral("Review & apply");
}

inline QString footerNote(ManagementSheet kind)
{
    // Creating an account needs a server-wide privilege that a user able to change tables may
    // lack, so the note names it.
    return kind == ManagementSheet::CreateUser
        ? QStringLiteral("Requires CREATE USER permission.")
        : QStringLiteral("Changes are applied to the selected server.");
}

} // namespace ManagementSheets
} // namespace Velmorant
