// Column lines of SHOW CREATE TABLE as MariaDB 10.11 writes them, read for an edit of the column.
#include "core/ColumnDefinition.h"

#include <QTest>

using namespace Velmorant;
using Default = ColumnDefinition::Default;

// Feeds single column lines and whole CREATE statements, held as string literals, to the parser
// and compares the results, so no database server is involved. The table of rows drives one check
// that splits a line into default kind, default text, JSON flag and leftover attributes. Two
// further tests cut a statement into a map from column name to column line, and the last one hands
// a line from that map back to the parser. Declaring the enum as a metatype lets it be the type of
// a test data column.
Q_DECLARE_METATYPE(Velmorant::ColumnDefinition::Default)

class ColumnDefinitionTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs this slot with parse() by the _data suffix and runs parse() once for each row
    // added here, so the two names must change together.
    void parse_data();
    void parse();
    void columnLines();
    void columnLinesOfAnyName();
};

void ColumnDefinitionTest::parse_data()
{
    // Every row streams its values in this order and with these types, while QFETCH looks them up
    // by column name. A new column therefore needs a value in each row and a matching fetch in
    // parse().
    QTest::addColumn<QString>("line");
    QTest::addColumn<Default>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("json");
    QTest::addColumn<QStringList>("other");

    const QStringList none;
    QTest::addRow("no default") << "`id` int(11) NOT NULL" << Default::None << "" << false << none;
    // Kind alone separates this row from the one before: both have empty text, but a written
    // DEFAULT NULL is not the same as no DEFAULT clause.
    QTest::addRow("DEFAULT NULL") << "`k` varchar(10) DEFAULT NULL" << Default::Null << "" << false
                                  << none;
    QTest::addRow("TEXT literal unquoted")
        << "`a` text DEFAULT 'plain'" << Default::Literal << "plain" << false << none;
    // Empty text does not mean that there is no default; callers have to look at the kind.
    QTest::addRow("empty text is a default")
        << "`b` varchar(20) NOT NULL DEFAULT ''" << Default::Literal << "" << false << none;
    // The quotes decide: 'NULL' is a four-letter text, while the bare word gives Default::Null.
    QTest::addRow("the text NULL is a literal")
        << "`l` varchar(10) DEFAULT 'NULL'" << Default::Literal << "NULL" << false << none;
    // C++ escaping comes on top of SQL escaping. The line itself holds it''s a\\b, and decoding
    // both SQL forms gives it's a\b.
    QTest::addRow("doubled apostrophe and backslash")
        << "`d` varchar(20) DEFAULT 'it''s a\\\\b'" << Default::Literal << "it's a\\b" << false
        << none;
    QTest::addRow("escaped apostrophe of a BLOB")
        << "`f` blob DEFAULT 'x\\'y'" << Default::Literal << "x'y" << false << none;
    // The line feed arrives as a backslash and an n and has to be decoded; the tab is already a
    // real tab in the line and passes unchanged.
    QTest::addRow("escaped line feed, raw tab")
        << "`r` varchar(10) DEFAULT '\\n\t'" << Default::Literal << "\n\t" << false << none;
    // Unlike \n, the pairs \% and \_ are not reduced to their second character, so the expected
    // text is as long as the literal between its quotes.
    QTest::addRow("LIKE escapes keep their backslash")
        << "`p` varchar(10) DEFAULT '\\%\\_'" << Default::Literal << "\\%\\_" << false << none;
    // The number stays text. Going through a numeric type could lose the trailing zero of 1.50.
    QTest::addRow("number as written")
        << "`n` decimal(10,2) DEFAULT 1.50" << Default::Literal << "1.50" << false << none;
    QTest::addRow("negative number")
        << "`s` double DEFAULT -10000000000" << Default::Literal << "-10000000000" << false << none;
    QTest::addRow("unsigned with a default")
        << "`m` int(10) unsigned DEFAULT 5" << Default::Literal << "5" << false << none;
    // The plain on-update rule shows up neither in the default text nor among the other
    // attributes.
    QTest::addRow("current timestamp with on-update rule")
        << "`h` timestamp NOT NULL DEFAULT current_timestamp() ON UPDATE current_timestamp()"
        << Default::CurrentTimestamp << "current_timestamp()" << false << none;
    QTest::addRow("bare CURRENT_TIMESTAMP")
        << "`h` datetime DEFAULT CURRENT_TIMESTAMP" << Default::CurrentTimestamp
        << "CURRENT_TIMESTAMP" << false << none;
    QTest::addRow("timestamp with precision is an expression")
        << "`q` datetime(3) DEFAULT current_timestamp(3)" << Default::Expression
        << "current_timestamp(3)" << false << none;
    // With a precision the rule is reported among the other attributes, in contrast to the plain
    // rule above.
    QTest::addRow("on-update rule with precision is not kept")
        << "`q` datetime(3) DEFAULT NULL ON UPDATE current_timestamp(3)" << Default::Null << ""
        << false << QStringList {"ON UPDATE current_timestamp(3)"};
    QTest::addRow("arithmetic") << "`g` int(11) DEFAULT (1 + 1)" << Default::Expression << "(1 + 1)"
                                << false << none;
    QTest::addRow("function") << "`u` uuid DEFAULT uuid()" << Default::Expression << "uuid()"
                              << false << none;
    // The b prefix makes this an expression although it has quotes, and prefix and quotes stay in
    // the text.
    QTest::addRow("bit literal") << "`p` bit(3) DEFAULT b'101'" << Default::Expression << "b'101'"
                                 << false << none;
    QTest::addRow("text that looks like an expression")
        << "`t` varchar(10) DEFAULT '(1 + 1)'" << Default::Literal << "(1 + 1)" << false << none;
    QTest::addRow("collation and comment are kept")
        << "`o` text CHARACTER SET utf8mb4 COLLATE utf8mb4_bin DEFAULT NULL COMMENT 'x\\\\y''z'"
        << Default::Null << "" << false << none;
    QTest::addRow("auto increment") << "`id` bigint(20) unsigned NOT NULL AUTO_INCREMENT"
                                    << Default::None << "" << false << none;
    // The JSON flag takes the place of the CHECK, which is then not listed as another attribute.
    // The rows below change one condition at a time: the column named in json_valid, then the
    // type.
    QTest::addRow("JSON")
        << "`e` longtext CHARACTER SET utf8mb4 COLLATE utf8mb4_bin DEFAULT '{\"k\": 1}' CHECK "
           "(json_valid(`e`))"
        << Default::Literal << "{\"k\": 1}" << true << none;
    QTest::addRow("JSON under ANSI_QUOTES")
        << "\"e\" longtext CHARACTER SET utf8mb4 COLLATE utf8mb4_bin DEFAULT NULL CHECK "
           "(json_valid(\"e\"))"
        << Default::Null << "" << true << none;
    QTest::addRow("json_valid of another column is a CHECK")
        << "`e` longtext COLLATE utf8mb4_bin DEFAULT NULL CHECK (json_valid(`f`))" << Default::Null
        << "" << false << QStringList {"CHECK (json_valid(`f`))"};
    QTest::addRow("json_valid on a TEXT is a CHECK")
        << "`e` text DEFAULT NULL CHECK (json_valid(`e`))" << Default::Null << "" << false
        << QStringList {"CHECK (json_valid(`e`))"};
    QTest::addRow("column CHECK") << "`i` int(11) DEFAULT NULL CHECK (`i` > 0)" << Default::Null
                                  << "" << false << QStringList {"CHECK (`i` > 0)"};
    // The end of the CHECK can't be found by counting brackets alone: the quoted one would close
    // it early and cut the expression short.
    QTest::addRow("CHECK holding a closing parenthesis in a text")
        << "`i` varchar(5) DEFAULT NULL CHECK (`i` <> ')')" << Default::Null << "" << false
        << QStringList {"CHECK (`i` <> ')')"};
    QTest::addRow("INVISIBLE") << "`j` int(11) INVISIBLE DEFAULT NULL" << Default::Null << ""
                               << false << QStringList {"INVISIBLE"};
    // The default sits between the first two attributes, so collecting them has to go on past it.
    QTest::addRow("several, in line order")
        << "`j` int(11) INVISIBLE DEFAULT 1 CHECK (`j` > 0) WITHOUT SYSTEM VERSIONING"
        << Default::Literal << "1" << false
        << QStringList {"INVISIBLE", "CHECK (`j` > 0)", "WITHOUT SYSTEM VERSIONING"};
    QTest::addRow("type attributes belong to the type")
        << "`z` int(5) unsigned zerofill DEFAULT 3" << Default::Literal << "3" << false << none;
    QTest::addRow("compression belongs to the type")
        << "`c` text /*M!100301 COMPRESSED*/ DEFAULT NULL" << Default::Null << "" << false << none;
    // A doubled backtick belongs to the name. Ending the name at the first one would leave b` to
    // be read as the start of the type.
    QTest::addRow("name with a blank and a backtick")
        << "`a ``b` text DEFAULT 'x' CHECK (json_valid(`a ``b`))" << Default::Literal << "x"
        << false << QStringList {"CHECK (json_valid(`a ``b`))"};
}

void ColumnDefinitionTest::parse()
{
    QFETCH(QString, line);
    QFETCH(Default, kind);
    QFETCH(QString, text);
    QFETCH(bool, json);
    QFETCH(QStringList, other);
    const ColumnDefinition definition = ColumnDefinition::parse(line);
    // QCOMPARE leaves the function on a mismatch, so a wrong kind hides the results for the
    // remaining fields of that row.
    QCOMPARE(definition.defaultKind, kind);
    QCOMPARE(definition.defaultText, text);
    QCOMPARE(definition.json, json);
    QCOMPARE(definition.otherAttributes, other);
}

void ColumnDefinitionTest::columnLines()
{
    const QString created = QStringLiteral("CREATE TABLE `t` (\n"
                                           "  `id` int(11) NOT NULL,\n"
                                           "  `a,b` text DEFAULT 'x,\\ny',\n"
                                           "  `q``t` int(11) DEFAULT NULL CHECK (`q``t` > 0),\n"
                                           "  \"ansi\" int(11) DEFAULT NULL,\n"
                                           "  PRIMARY KEY (`id`),\n"
                                           "  KEY `by_a` (`a,b`(10)),\n"
                                           "  CONSTRAINT `positive` CHECK (`id` > 0)\n"
                                           ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4");
    // Keys are the decoded names, such as q`t, while values keep the quoting of the statement but
    // lose the indentation and the separating comma. Comparing whole maps also catches an entry
    // wrongly made from a key or constraint line.
    QMap<QString, QString> expected;
    expected.insert(QStringLiteral("id"), QStringLiteral("`id` int(11) NOT NULL"));
    expected.insert(QStringLiteral("a,b"), QStringLiteral("`a,b` text DEFAULT 'x,\\ny'"));
    expected.insert(
        QStringLiteral("q`t"), QStringLiteral("`q``t` int(11) DEFAULT NULL CHECK (`q``t` > 0)"));
    expected.insert(QStringLiteral("ansi"), QStringLiteral("\"ansi\" int(11) DEFAULT NULL"));
    QCOMPARE(Velmorant::columnLines(created), expected);
}

// Line feeds and brackets can't serve as separators unless quoting is tracked from the start of
// the statement: the table name already contains an opening bracket, a line feed and a comma. A
// statement without column definitions yields an empty map.
void ColumnDefinitionTest::columnLinesOfAnyName()
{
    // Names hold line feeds, brackets and commas as they are; texts are written with escapes.
    const QString created = QStringLiteral("CREATE TABLE `t (\n,` (\n"
                                           "  `a\nb` int(11) DEFAULT NULL CHECK (`a\nb` > 0),\n"
                                           "  `c),\n  `` d` text DEFAULT 'x),\\n  `y',\n"
                                           "  `e` text /*M!100301 COMPRESSED*/ DEFAULT NULL,\n"
                                           "  PRIMARY KEY (`a\nb`)\n"
                                           ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4");
    QMap<QString, QString> expected;
    expected.insert(
        QStringLiteral("a\nb"), QStringLiteral("`a\nb` int(11) DEFAULT NULL CHECK (`a\nb` > 0)"));
    // Both the name and the default imitate the end of one column and the start of the next. The
    // name has a real line feed there, the default a backslash and an n, which stays undecoded in
    // the value.
    expected.insert(
        QStringLiteral("c),\n  ` d"), QStringLiteral("`c),\n  `` d` text DEFAULT 'x),\\n  `y'"));
    expected.insert(
        QStringLiteral("e"), QStringLiteral("`e` text /*M!100301 COMPRESSED*/ DEFAULT NULL"));
    QCOMPARE(Velmorant::columnLines(created), expected);
    // An extracted line must be usable as parser input even with a line feed in its name, and the
    // CHECK comes back with that line feed intact.
    QCOMPARE(ColumnDefinition::parse(expected.value(QStringLiteral("a\nb"))).otherAttributes,
        QStringList {QStringLiteral("CHECK (`a\nb` > 0)")});

    // A view names its source columns in brackets too.
    QCOMPARE(Velmorant::columnLines(QStringLiteral(
                 "CREATE ALGORITHM=UNDEFINED DEFINER=`root`@`localhost` SQL SECURITY DEFINER VIEW "
                 "`v` AS select concat(`t`.`a`,`t`.`b`) AS `a` from `t`")),
        (QMap<QString, QString>()));
}

QTEST_GUILESS_MAIN(ColumnDefinitionTest)
#include "tst_columndefinition.moc"
