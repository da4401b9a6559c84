// Reads arbitrary text as a whole-map text of the component's own format:
// indexes its sections, reads the "[groupes]" and "[map]" sections, every
// group's sections and each record through the parameter parser, and
// checks that escaping round-trips every value. Every input must end,
// without a fault.
#include "uqvMapFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    TQVMapDataFile file(text);
    (void)ReadMapSection(file);
    TQVParamParser parser;
    for (const TQVGroupInfo& group : ReadGroupsSection(file)) {
        const TQVGroupSections sections = ReadGroupSections(file, GroupSectionPrefix(group.Name));
        for (const QString& records : { sections.Pois, sections.Markers, sections.Labels }) {
            for (const QString& line : SplitMapFileLines(records)) {
                parser.setText(line);
                (void)parser.ToStr(QStringLiteral("name"));
                (void)parser.ToDouble(QStringLiteral("lat"), -1);
                (void)parser.ToInt(QStringLiteral("w"), 32);
                (void)parser.ToBool(QStringLiteral("visible"), true);
                (void)parser.ToColor(QStringLiteral("color"), 0xFF000000u);
                const QString value = parser.getParam(QStringLiteral("desc"));
                if (MapFileUnescape(MapFileEscape(value)) != value)
                    std::abort();
            }
        }
    }
    if (MapFileUnescape(MapFileEscape(text)) != text)
        std::abort();
    return 0;
}
