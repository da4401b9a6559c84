// Section framing: headers, section ends, group sections, the "[groupes]"
// and "[map]" sections and the whole-map text.
#include "uqvMapFile.h"

#include <gtest/gtest.h>

namespace {

// The text mixes CR LF, bare LF and lone CR line ends, a header padded with spaces, blank and
// space-only lines, a "[pois]" header that appears twice and a header with no body. Each
// expectation pins one of these. Names are looked up both with brackets ("[pois]") and without
// them ("markers").
TEST(TQVMapDataFile, ASectionStartsOnlyAtAHeaderLine)
{
    const QString text = QStringLiteral("[a.pois]\r\nname=inA;\r\n"
                                        "[pois]\r\nname=x;title=[markers];\r\n\r\n  \r\nname=y;\r\n"
                                        "[markers]\r\nname=m1;\r\n"
                                        "  [polylines]  \n"
                                        "latlng=1,2;\r"
                                        "[pois]\r\nname=z;\r\n"
                                        "[empty]\r\n");
    TQVMapDataFile file(text);
    // "[pois]" inside the line of a group named a does not open it, nor does
    // a value holding "[markers]" end it; empty lines are skipped.
    EXPECT_EQ(
        file.ReadSection(QStringLiteral("[pois]")), QStringLiteral("name=x;title=[markers];\r\nname=y;\r\nname=z;"));
    EXPECT_EQ(file.ReadSection(QStringLiteral("a.pois")), QStringLiteral("name=inA;"));
    EXPECT_EQ(file.ReadSection(QStringLiteral("markers")), QStringLiteral("name=m1;"));
    // "  [polylines]  " still counts as a header, and its body ends at the lone CR that comes
    // before the next header.
    EXPECT_EQ(file.ReadSection(QStringLiteral("polylines")), QStringLiteral("latlng=1,2;"));
    EXPECT_EQ(file.ReadSection(QStringLiteral("empty")), QString());
    // An empty section reads as a null QString, the same as a missing one, so only HasSection
    // tells them apart.
    EXPECT_TRUE(file.HasSection(QStringLiteral("empty")));
    EXPECT_EQ(file.ReadSection(QStringLiteral("missing")), QString());
    EXPECT_EQ(file.ReadSection(QStringLiteral("POIS")), QString()); // case-sensitive
}

// A section read as one piece of the text (the form this component writes)
// equals the section read line by line: its non-blank lines, each followed
// by CR LF, the whole trimmed; so does every other form.
TEST(TQVMapDataFile, ASectionReadsAsItsNonBlankLinesJoinedWithCrLf)
{
    // A reference model of ReadSection built from the public pieces. It splits lines with
    // SplitMapFileLines and asks HeaderName about each line, saying whether it is the first one.
    // It keeps the non-blank lines of matching sections, each followed by CR LF, and trims the
    // result. Example: "  name=a;\t" and "name=b;  " join to "  name=a;\t\r\nname=b;  \r\n", which
    // trims to "name=a;\t\r\nname=b;". Inner spaces stay and only the outer ones go.
    const auto expected = [](const QString& text, const QString& name) {
        const QStringList lines = SplitMapFileLines(text);
        QString joined;
        bool inside = false;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            QString header;
            if (TQVMapDataFile::HeaderName(lines[i], i == 0, header)) {
                // A header for any other name turns collection off, so repeated sections add
                // together and sections between them are skipped.
                inside = header == name;
                continue;
            }
            if (inside && !lines[i].trimmed().isEmpty())
                joined += lines[i] + QStringLiteral("\r\n");
        }
        return joined.trimmed();
    };
    // Each text tests one framing case: LF or lone-CR ends, padded lines, blank lines, an empty
    // section, a header at the end of the text, a "#GENERIC#" first line, and blank lines before a
    // padded header.
    const QString texts[] = {
        QStringLiteral("[pois]\r\nname=a;\r\nname=b;\r\n[markers]\r\nname=m;\r\n"),
        QStringLiteral("[pois]\r\n  name=a;\t\r\nname=b;  "),
        QStringLiteral("[pois]\r\nname=a;\nname=b;\r\n"),
        QStringLiteral("[pois]\r\nname=a;\rname=b;\r\n[pois]\r\nname=c;"),
        QStringLiteral("[pois]\r\nname=a;\r\n\r\nname=b;\r\n"),
        QStringLiteral("[pois]\r\nname=a;\r\n   \r\nname=b;\n"),
        QStringLiteral("[pois]\r\n[markers]\r\nname=m;"),
        QStringLiteral("[pois]"),
        QStringLiteral("#GENERIC#[pois]\r\nname=a;\r\n  [markers]  \r\nname=m;\r"),
        QStringLiteral("\r\n\r\n [pois] \r\n\r\nname=a;\r\n\r\n"),
    };
    for (const QString& text : texts) {
        // Percent-encoding keeps the CR and LF bytes of the failing text readable in the trace.
        SCOPED_TRACE(text.toUtf8().toPercentEncoding().constData());
        const TQVMapDataFile file(text);
        for (const QString& name : { QStringLiteral("pois"), QStringLiteral("markers") })
            EXPECT_EQ(file.ReadSection(name), expected(text, name)) << name.toStdString();
    }
}

TEST(TQVMapDataFile, GenericMarkerOnTheFirstLineOnly)
{
    // "#GENERIC#" before the first line still lets that line open "[pois]". On a later line the
    // same prefix makes the line an ordinary record, so "[markers]" never opens and its line is
    // read as part of pois.
    TQVMapDataFile file(QStringLiteral("#GENERIC#[pois]\r\nname=a;\r\n#GENERIC#[markers]\r\nname=b;"));
    EXPECT_EQ(file.ReadSection(QStringLiteral("pois")), QStringLiteral("name=a;\r\n#GENERIC#[markers]\r\nname=b;"));
    EXPECT_FALSE(file.HasSection(QStringLiteral("markers")));
    // Here the marker stands alone on the first line. That line joins no section, and the next
    // line still opens "[pois]".
    TQVMapDataFile alone(QStringLiteral("#GENERIC#\r\n[pois]\r\nname=a;"));
    EXPECT_EQ(alone.ReadSection(QStringLiteral("pois")), QStringLiteral("name=a;"));
}

TEST(MapFileSections, GroupSectionsAreWrittenInListOrderWithoutEmptyOnes)
{
    TQVGroupRecords records;
    records.Pois = QStringLiteral("name=p;\r\n");
    records.Lines = QStringLiteral("\r\n \r\n");
    records.InfoWindows = QStringLiteral("name=i;\r\n");
    records.Markers = QStringLiteral("name=m;\r\nname=n;\r\n");
    // Sections come out as pois, markers, infowindows, whatever order the fields were set in.
    // Lines holds only blank lines, so it writes no section at all, and the final CR LF is
    // trimmed.
    EXPECT_EQ(GroupSectionsText(QString(), records),
        QStringLiteral("[pois]\r\nname=p;\r\n[markers]\r\nname=m;\r\nname=n;\r\n[infowindows]\r\nname=i;"));
    // The empty name of the default group gives no prefix.
    EXPECT_EQ(GroupSectionPrefix(QString()), QString());
    // The expected prefix shows ';', CR and LF written as "#59#", "#13#" and "#10#", with a '.'
    // appended, so a group name can hold any separator.
    EXPECT_EQ(GroupSectionPrefix(QStringLiteral("a;b\r\n")), QStringLiteral("a#59#b#13##10#."));
    // With no records nothing is written, even when a prefix is given.
    EXPECT_EQ(GroupSectionsText(QStringLiteral("g."), TQVGroupRecords {}), QString());
}

TEST(MapFileSections, WholeMapRoundTripWithHostileGroupNames)
{
    // The names are the empty default group, ';' and '=', a line break, a name shaped like a
    // header, and a non-ASCII name that already holds the escape form. Escaping must be reversible
    // for all of them.
    const QString names[] = { QString(), QStringLiteral("roads"), QStringLiteral("a;b=c"),
        QStringLiteral("line\r\nbreak"), QStringLiteral("[markers]"), QStringLiteral("Město #59#") };
    std::vector<TQVGroupText> groups;
    int i = 0;
    for (const QString& name : names) {
        TQVGroupText group;
        group.Info.Name = name;
        // Group i gets MinZoom 3+i, MaxZoom 20-i, Clickable on even i and ZIndex 100*i. Every
        // field differs between groups, so a swapped order or a wrong field shows up.
        group.Info.MinZoom = 3 + i;
        group.Info.MaxZoom = 20 - i;
        group.Info.Clickable = i % 2 == 0;
        group.Info.ZIndex = 100 * i;
        TQVGroupRecords records;
        records.Markers = QStringLiteral("name=m%1;\r\n").arg(i);
        records.Pois = QStringLiteral("name=p%1;\r\n").arg(i);
        // The escaped prefix keeps the group named "[markers]" from clashing with the sections of
        // the default group.
        group.Sections = GroupSectionsText(GroupSectionPrefix(name), records);
        groups.push_back(group);
        ++i;
    }
    const QString text = WholeMapText(groups);
    EXPECT_TRUE(text.startsWith(QStringLiteral("\r\n")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("\r\n")));
    // Group 0, the empty name, is written as one line of "[groupes]":
    // name=;minzoom=3;maxzoom=20;clickable=true;zindex=0.
    EXPECT_TRUE(
        text.contains(QStringLiteral("\r\n[groupes]\r\nname=;minzoom=3;maxzoom=20;clickable=true;zindex=0\r\n")));

    TQVMapDataFile file(text);
    const std::vector<TQVGroupInfo> read = ReadGroupsSection(file);
    ASSERT_EQ(read.size(), groups.size());
    for (size_t g = 0; g < read.size(); ++g) {
        EXPECT_EQ(read[g].Name, groups[g].Info.Name);
        EXPECT_EQ(read[g].MinZoom, groups[g].Info.MinZoom);
        EXPECT_EQ(read[g].MaxZoom, groups[g].Info.MaxZoom);
        EXPECT_EQ(read[g].Clickable, groups[g].Info.Clickable);
        EXPECT_EQ(read[g].ZIndex, groups[g].Info.ZIndex);
        // The prefix is rebuilt from the name as read back, so this passes only if reading undoes
        // the escaping exactly.
        const TQVGroupSections sections = ReadGroupSections(file, GroupSectionPrefix(read[g].Name));
        // Records are written with a trailing CR LF and read back trimmed.
        EXPECT_EQ(sections.Markers, QStringLiteral("name=m%1;").arg(g));
        EXPECT_EQ(sections.Pois, QStringLiteral("name=p%1;").arg(g));
        // Lines was never set, so its section is absent and reads as an empty string.
        EXPECT_EQ(sections.Lines, QString());
    }
}

TEST(MapFileSections, GroupsSectionDefaults)
{
    // Without "[groupes]", the default group alone reads the text.
    const std::vector<TQVGroupInfo> alone = ReadGroupsSection(TQVMapDataFile(QStringLiteral("[pois]\r\nname=a;")));
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_EQ(alone[0].Name, QString());
    EXPECT_EQ(alone[0].MinZoom, 2);
    EXPECT_EQ(alone[0].MaxZoom, 25);
    EXPECT_TRUE(alone[0].Clickable);
    EXPECT_EQ(alone[0].ZIndex, 0);
    // Bad values take their defaults; keys repeated keep the first.
    const std::vector<TQVGroupInfo> bad = ReadGroupsSection(TQVMapDataFile(
        QStringLiteral("[groupes]\r\nname=x;minzoom=abc;maxzoom=;clickable=nope;zindex=5;zindex=6;junk=1\r\n")));
    ASSERT_EQ(bad.size(), 1u);
    EXPECT_EQ(bad[0].Name, QStringLiteral("x"));
    EXPECT_EQ(bad[0].MinZoom, 2);
    EXPECT_EQ(bad[0].MaxZoom, 25);
    // Unlike the other fields, an unreadable clickable value gives false rather than its default
    // of true.
    EXPECT_FALSE(bad[0].Clickable);
    // zindex=5 wins over the later zindex=6, and the unknown key "junk" is ignored.
    EXPECT_EQ(bad[0].ZIndex, 5);
}

TEST(MapFileSections, MapSectionRoundTripAndDefaults)
{
    TQVMapView view;
    view.Draggable = false;
    view.Latitude = 50.087451;
    view.Longitude = 14.420671;
    view.Zoom = 17;
    view.ZoomScale = 2;
    view.TileServer = tsArcGisWorldImagery;
    // WholeMapText with no groups is appended, so the "[map]" section must still read correctly
    // with group text after it.
    const QString text = MapSectionText(view) + WholeMapText({});
    EXPECT_TRUE(text.startsWith(QStringLiteral("[map]\r\ndraggable=false\r\nlatitude=50.087451\r\n")));
    const TQVMapView read = ReadMapSection(TQVMapDataFile(text));
    EXPECT_EQ(read.Draggable, false);
    // Exact double equality: the written decimal must read back as the same double.
    EXPECT_EQ(read.Latitude, view.Latitude);
    EXPECT_EQ(read.Longitude, view.Longitude);
    EXPECT_EQ(read.Zoom, 17);
    EXPECT_EQ(read.ZoomScale, 2);
    EXPECT_EQ(read.TileServer, tsArcGisWorldImagery);

    // The map section holds one key=value per line, not ';'-separated records. Each line fails in
    // its own way: an upper-case key, a word as a number, a comma decimal, an unknown boolean and
    // an unknown tile server. So every field keeps its default.
    const TQVMapView bad = ReadMapSection(TQVMapDataFile(
        QStringLiteral("[map]\r\nZOOM=x\r\nlatitude=north\r\nLongitude=1,5\r\ndraggable=maybe\r\ntileserver=nowhere")));
    EXPECT_EQ(bad.Zoom, 14);
    EXPECT_EQ(bad.Latitude, 43.232951);
    EXPECT_EQ(bad.Longitude, 0.078082);
    // A bad draggable keeps its default of true, unlike clickable in "[groupes]".
    EXPECT_TRUE(bad.Draggable);
    EXPECT_EQ(bad.TileServer, tsOSM);
}

TEST(TQVMapDataFile, ManyGroupsAreIndexedOnce)
{
    // 2000 groups: every lookup goes through the index, so this stays fast
    // (a scan per group would read the text 12000 times).
    std::vector<TQVGroupText> groups;
    for (int i = 0; i < 2000; ++i) {
        TQVGroupText group;
        group.Info.Name = QStringLiteral("g%1").arg(i);
        TQVGroupRecords records;
        records.Markers = QStringLiteral("name=m;\r\n");
        group.Sections = GroupSectionsText(GroupSectionPrefix(group.Info.Name), records);
        groups.push_back(group);
    }
    TQVMapDataFile file(WholeMapText(groups));
    const std::vector<TQVGroupInfo> read = ReadGroupsSection(file);
    ASSERT_EQ(read.size(), 2000u);
    int found = 0;
    for (const TQVGroupInfo& info : read)
        found += ReadGroupSections(file, GroupSectionPrefix(info.Name)).Markers == QStringLiteral("name=m;");
    EXPECT_EQ(found, 2000);
}

} // namespace

// Two ways of supplying the generic marker must agree: joining QV_GENERIC_MARKER to the front of
// the text, or passing true with the text unchanged. The cases include a record before any header,
// an empty "[]" header, duplicate sections and an empty text.
TEST(TQVMapDataFile, RecordsAsViewsAndAMarkerBeforeTheTextReadAsJoinedTexts)
{
    // Each text read with the marker joined before it, and read as it
    // stands with the marker noted: the same sections, the same records,
    // whether they lie in one piece of the text or are joined.
    const QString texts[] = {
        QStringLiteral("[pois]\r\nname=a;\r\nname=b;\r\n[markers]\r\nname=m;\r\n"),
        QStringLiteral("  [pois]  \r\nname=a;\r\n"),
        QStringLiteral("#GENERIC#[pois]\r\nname=a;\r\n[markers]\r\nname=m;"),
        QStringLiteral("name=x;\r\n[markers]\r\nname=m;\r\n\r\nname=n;"),
        QStringLiteral("[pois]\r\nname=a;\nname=b;\r\n[pois]\r\nname=c;"),
        QStringLiteral("[]\r\n[pois]"),
        QStringLiteral("\r\n[pois]\r\n  name=a;  \r\n"),
        QString(),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toUtf8().toPercentEncoding().constData());
        const TQVMapDataFile joined(QV_GENERIC_MARKER + text);
        const TQVMapDataFile noted(text, true);
        for (const QString& name : { QStringLiteral("pois"), QStringLiteral("markers") }) {
            SCOPED_TRACE(name.toStdString());
            EXPECT_EQ(noted.HasSection(name), joined.HasSection(name));
            EXPECT_EQ(noted.ReadSection(name), joined.ReadSection(name));
            QString holder;
            // The holder lives until the end of the inner loop, after the view is read. The view
            // must give ReadSection's text whatever storage holds it.
            EXPECT_EQ(noted.SectionRecords(name, holder).toString(), joined.ReadSection(name));
        }
    }
}
