#include "core/ByteText.h"

#include <QTest>

using namespace Velmorant;

// Bytes that are not UTF-8 survive the way through text and back.
class ByteTextTest : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void ordinaryTextIsItsUtf8();
};

// The text that stands for bytes that are no UTF-8: one lone surrogate U+DC00 + byte each.
static QString escaped(std::initializer_list<unsigned char> bytes)
{
    QString text;
    for (const unsigned char byte : bytes)
        text += QChar(char16_t(0xDC00 + byte));
    return text;
}

void ByteTextTest::roundTrip_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addRow("ASCII") << QByteArray("/tmp/icons") << QStringLiteral("/tmp/icons");
    QTest::addRow("UTF-8 outside the BMP") << QByteArray(
        "a\xF0\x9F\xA7\xB9") << QStringLiteral("a") + QString::fromUcs4(U"\U0001F9F9");
    QTest::addRow("a lone 0xFF") << QByteArray("out\xFF")
                                 << QStringLiteral("out") + escaped({0xFF});
    QTest::addRow("a cut-off sequence at the end")
        << QByteArray("caf\xC3") << QStringLiteral("caf") + escaped({0xC3});
    QTest::addRow("a lead byte before ASCII")
        << QByteArray("\xC3(") << escaped({0xC3}) + QStringLiteral("(");
    QTest::addRow("an overlong slash") << QByteArray("\xC0\xAF") << escaped({0xC0, 0xAF});
    QTest::addRow("an encoded surrogate")
        << QByteArray("\xED\xB3\xBF") << escaped({0xED, 0xB3, 0xBF});
    QTest::addRow("beyond U+10FFFF")
        << QByteArray("\xF4\x90\x80\x80") << escaped({0xF4, 0x90, 0x80, 0x80});
    QTest::addRow("a zero byte inside")
        << QByteArray("a\0b", 3) << QString(QLatin1String("a\0b", 3));
}

void ByteTextTest::roundTrip()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(ByteText::fromBytes(bytes), text);
    QCOMPARE(ByteText::toBytes(text), bytes);
}

void ByteTextTest::ordinaryTextIsItsUtf8()
{
    // A pair of surrogates is one character, even when its low half looks like an escape.
    const QString texts[] = {QStringLiteral("Ünïcödé"), QString::fromUcs4(U"\U000100FF"),
        QString(QChar::ReplacementCharacter)};
    for (const QString &text : texts)
        QCOMPARE(ByteText::toBytes(text), text.toUtf8());
}

QTEST_APPLESS_MAIN(ByteTextTest)
#include "tst_bytetext.moc"
