// The samples converted through the window to every type it offers for them give
// the same files, byte for byte, on every system the window is built for: the
// SHA-256 of each file is compared with sample-conversions.sha256, the digests of
// korvel-convert's files on Linux (scripts/assets/make-sample-digests.sh writes it).

#include "WindowTest.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMap>

#include "ShapeFixtures.h"

using namespace window_test;

namespace {

// "digest  name" lines, as sha256sum writes them.
QMap<QString, QByteArray> ReadDigests(const QString& path) {
    // A name that occurs twice keeps its last digest. A line such as "ab12  lakes-x.shp" is stored
    // as key "lakes-x.shp" with value "ab12"; blank lines and lines without the two-space gap are
    // skipped.
    QMap<QString, QByteArray> digests;
    QFile file(path);
    // Without the digests there is nothing to compare against, so the whole test program ends
    // here.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        const qsizetype gap = line.indexOf("  ");
        if (line.isEmpty() || gap < 0)
            continue;
        digests.insert(QString::fromUtf8(line.mid(gap + 2)), line.left(gap));
    }
    return digests;
}

// The digest is lower-case hex, the form sha256sum writes, so both sides compare as plain bytes. A
// file that can't be read hashes as empty input and shows up as a difference.
QByteArray Sha256(const QString& path) {
    return QCryptographicHash::hash(fixture::ReadBytes(path), QCryptographicHash::Sha256).toHex();
}

} // namespace

class SamplesTest : public WindowTest {
    Q_OBJECT

private slots:
    void samplesConvertToTheSameBytes_data();
    void samplesConvertToTheSameBytes();
};

void SamplesTest::samplesConvertToTheSameBytes_data() {
    QTest::addColumn<QString>("sample");
    QTest::newRow("lakes (PolygonZ)") << "lakes";
    QTest::newRow("rivers (ArcZ)") << "rivers";
}

void SamplesTest::samplesConvertToTheSameBytes() {
    QFETCH(QString, sample);
    const QDir samples(QStringLiteral(KORVEL_SAMPLES));
    const QMap<QString, QByteArray> expected = ReadDigests(QStringLiteral(KORVEL_SAMPLE_DIGESTS));
    // The conversions read a copy in the test's own folder, so the sample folder is not written
    // to.
    QDir(dir_->path()).mkdir("in");
    for (const QString& file : samples.entryList({sample + ".*"}, QDir::Files))
        QVERIFY(QFile::copy(samples.filePath(file), path("in/" + file)));

    browseSource(path("in/" + sample + ".shp"));
    const QString sourceType = types1()->currentText();
    const QStringList targets = Items(types2());
    // With the source type as the only entry, the loop below would convert nothing.
    QVERIFY(targets.size() > 1);

    QMap<QString, QByteArray> written;
    for (const QString& type : targets) {
        if (type == sourceType)
            continue;
        const QString target = sample + "-" + type;
        browseTarget(path(target + ".shp"));
        types2()->setCurrentText(type);
        QVERIFY(convert());
        QCOMPARE(logLines().last(), QStringLiteral("正常終了"));
        // The dot ends the type name: "lakes-SHPT_POLYGON.*" does not pick up
        // "lakes-SHPT_POLYGONZ.shp". Listing the folder, not a fixed set of extensions, also
        // catches a file nobody expected.
        for (const QString& file : QDir(dir_->path()).entryList({target + ".*"}, QDir::Files))
            written.insert(file, Sha256(path(file)));
    }
    // The digest file covers more than one sample, so only this row's entries are kept.
    QMap<QString, QByteArray> expectedHere;
    for (auto it = expected.begin(); it != expected.end(); ++it)
        if (it.key().startsWith(sample + "-"))
            expectedHere.insert(it.key(), it.value());
    QVERIFY(!expectedHere.isEmpty());
    // Both maps list their keys in sorted order, so this fails on a missing file as well as on an
    // extra one. After it, each lookup below finds its digest.
    QCOMPARE(written.keys(), expectedHere.keys());
    for (auto it = written.begin(); it != written.end(); ++it)
        QVERIFY2(it.value() == expectedHere.value(it.key()), qPrintable(it.key() + " differs"));
}

QTEST_MAIN(SamplesTest)
#include "SamplesTest.moc"
