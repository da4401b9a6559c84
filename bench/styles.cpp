// The style sheet, each case beside its reference:
//   ParseDefaultSheet: setRules of the default sheet (90 rules, 15 pictures);
//   SplitDefaultSheet: reference, the bare tokenising of the same text with
//     QString::split at '}', ';' and ':' (no lists, no values);
//   StyleBuilding: SetStyle of a building polygon at zoom 19 (three lists,
//     property lines, conditions, values written);
//   NaiveMatchBuilding: reference, the same selectors compared with the same
//     keys by QString::compare without regard to case, nothing applied.
#include "BenchMain.h"
#include "uqvNativeShape_styles.h"

#include <QStringList>
#include <benchmark/benchmark.h>

namespace {

class Owner : public TQVStyleOwner {
public:
    int32_t StyleZoom() const override { return 19; }
    void StyleRepaint() override { }
};

class Building : public TQVStyleTarget {
public:
    QString StyleClassName() const override { return QStringLiteral("TQVShapePolygone"); }
    TQVStyleKind StyleKind() const override { return skPolygon; }
    QString StyleGroupName() const override { return QStringLiteral("vt"); }
    QString StyleName() const override { return {}; }
    QString StyleProperties() const override { return Props; }
    bool StyleHover() const override { return false; }
    bool StyleSelected() const override { return false; }
    void setStyleTime(uint32_t) override { }
    void applyVisible(bool v) override { Sum += v; }
    void applyColor(TAlphaColor v) override { Sum += v; }
    void applyHoverColor(TAlphaColor v) override { Sum += v; }
    void applyHoverBorderColor(TAlphaColor v) override { Sum += v; }
    void applyBorderColor(TAlphaColor v) override { Sum += v; }
    void applyBorderSize(int32_t v) override { Sum += uint32_t(v); }
    void applyXAnchor(int32_t v) override { Sum += uint32_t(v); }
    void applyYAnchor(int32_t v) override { Sum += uint32_t(v); }
    void applyOpacity(uint8_t v) override { Sum += v; }
    void applyRotate(bool v) override { Sum += v; }
    void applyZIndex(int32_t v) override { Sum += uint32_t(v); }
    void applyWidth(int32_t v) override { Sum += uint32_t(v); }
    void applyHeight(int32_t v) override { Sum += uint32_t(v); }
    void applyFillColor(TAlphaColor v) override { Sum += v; }
    void applyWeight(uint8_t v) override { Sum += v; }
    QString Props = QStringLiteral("kind:building\r\nname:Town hall\r\nheight:12\r\nsource:openstreetmap.org");
    uint32_t Sum = 0;
};

void ParseDefaultSheet(benchmark::State& state)
{
    const QString text = DefaultStyleSheet();
    for (auto _ : state) {
        TQVCartoStyles sheet;
        sheet.setRules(text);
        benchmark::DoNotOptimize(sheet.GeneralRules().Count());
    }
}
BENCHMARK(ParseDefaultSheet);

void SplitDefaultSheet(benchmark::State& state)
{
    const QString text = DefaultStyleSheet();
    for (auto _ : state) {
        qsizetype n = 0;
        for (const QString& rule : text.split(QLatin1Char('}')))
            for (const QString& decl : rule.split(QLatin1Char(';')))
                n += decl.split(QLatin1Char(':')).size();
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(SplitDefaultSheet);

void StyleBuilding(benchmark::State& state)
{
    Owner owner;
    TQVCartoStyles sheet(&owner);
    sheet.setRules(DefaultStyleSheet());
    Building b;
    for (auto _ : state) {
        sheet.SetStyle(&b);
        benchmark::DoNotOptimize(b.Sum);
    }
}
BENCHMARK(StyleBuilding);

// The keys of the building as a direct implementation builds them, each
// selector compared with each key.
int NaiveMatch(const TQVCartoRuleList& list, const QString& props)
{
    const QString group = QStringLiteral("#vt");
    const QString cls = QStringLiteral(".") + QStringLiteral("TQVShapePolygone").mid(8);
    const QString keys[] = { group, cls, group + cls };
    const QStringList lines = props.split(QStringLiteral("\r\n"));
    int matches = 0;
    for (int32_t i = 0; i < list.Count(); ++i) {
        const QString& sel = list.Entry(i).Selector;
        bool hit = false;
        for (const QString& k : keys)
            if (sel.compare(k, Qt::CaseInsensitive) == 0) {
                hit = true;
                break;
            }
        if (!hit)
            for (const QString& p : lines) {
                const QString line = QLatin1Char('.') + p;
                if (sel.compare(line, Qt::CaseInsensitive) == 0 || sel.compare(group + line, Qt::CaseInsensitive) == 0
                    || sel.compare(cls + line, Qt::CaseInsensitive) == 0
                    || sel.compare(group + cls + line, Qt::CaseInsensitive) == 0)
                    hit = true;
            }
        matches += hit;
    }
    return matches;
}

void NaiveMatchBuilding(benchmark::State& state)
{
    TQVCartoStyles sheet;
    sheet.setRules(DefaultStyleSheet());
    const Building b;
    const TQVCartoRuleList* lists[] = { sheet.ZoomRules(QStringLiteral("zoom *")),
        sheet.ZoomRules(QStringLiteral("zoom 19")), &sheet.GeneralRules() };
    for (auto _ : state) {
        int n = 0;
        for (const TQVCartoRuleList* l : lists)
            n += NaiveMatch(*l, b.Props);
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(NaiveMatchBuilding);

} // namespace

int main(int argc, char** argv) { return RunBenchmarks(argc, argv); }
