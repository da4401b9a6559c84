// Style sheets: choosing the rule bodies that hold for a shape and writing
// their values into it.
#include "uqvMapUtil_http.h"
#include "uqvNativeShape_styles.h"

#include <algorithm>
#include <array>

using qvcss::TQVCartoCSSValues;

namespace {

bool SameText(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// "=" and "!=" against a fixed word without regard to case; other operators
// never hold.
bool CompareWord(TQVCartoCSSCondition op, const QString& word, const QString& value)
{
    if (op == ccEgal)
        return SameText(word, value);
    if (op == ccDifferent)
        return !SameText(word, value);
    return false;
}

} // namespace

// The selector keys a shape answers to, lower case. Keys of a state the
// shape is not in stay empty and match nothing (selectors are never empty).
struct TQVCartoStyles::TShapeKeys {
    std::array<QString, 12> Keys;
    // Property lines as "." + p, group + "." + p, class + "." + p and
    // group + class + "." + p, four per non-empty line.
    std::vector<QString> LineKeys;
};

void TQVCartoStyles::SetStyle(TQVStyleTarget* item)
{
    if (!item)
        return;
    item->setStyleTime(FTimeChanged.load());
    const TQVCartoRuleList* any = ZoomRules(QStringLiteral("zoom *"));
    const TQVCartoRuleList* zoom
        = FParent ? ZoomRules(QStringLiteral("zoom ") + QString::number(FParent->StyleZoom())) : nullptr;

    // One shape at a time: the property lines, the shape and the body being
    // applied are the sheet's own fields.
    std::scoped_lock guard(FCritSect);
    // A sheet with no rule to try changes nothing: the shape's keys (a dozen
    // texts) and its property lines are not made for it. On a group of
    // 100,000 shapes just read, that was most of the first frame's style pass.
    const auto none = [](const TQVCartoRuleList* list) { return !list || list->Count() == 0; };
    if (none(any) && none(zoom) && FRules.Count() == 0)
        return;
    FSelectedItem = item;
    FProperties.setText(item->StyleProperties());
    TShapeKeys k;
    const TQVCartoRuleList* const lists[] = { any, zoom, &FRules };
    BuildKeys(k, lists);
    // Later lists overwrite earlier ones: every zoom, this zoom, then the
    // general rules.
    if (any)
        ApplyRules(*any, k);
    if (zoom)
        ApplyRules(*zoom, k);
    ApplyRules(FRules, k);
    FCssValues = nullptr;
    FSelectedItem = nullptr;
    FProperties.Clear();
}

void TQVCartoStyles::BuildKeys(TShapeKeys& k, std::span<const TQVCartoRuleList* const> lists) const
{
    const TQVStyleTarget* item = FSelectedItem;
    const bool selected = item->StyleSelected();
    const bool hover = item->StyleHover();
    const TQVStyleKind kind = item->StyleKind();
    const QString group = item->StyleGroupName();
    const QString className = item->StyleClassName();
    const TPOIShape figure = kind == skPOI ? item->StyleFigure() : poiEllipse;
    const QString name = item->StyleName();
    // The keys of the group, the class, the figure and the state are those
    // of the shape styled before in most passes (a group's shapes come one
    // after another): they are made again only when one of these differs.
    TKeyMemo& m = FKeyMemo;
    if (!m.Valid || m.Selected != selected || m.Hover != hover || m.Kind != kind || m.Figure != figure
        || m.Group != group || m.Class != className) {
        m = TKeyMemo { true, selected, hover, kind, figure, group, className, {} };
        const QString groupKey = (QLatin1Char('#') + group).toLower();
        const QString classKey = (QLatin1Char('.') + className.mid(8)).toLower();
        // Only a shape of exactly the point-of-interest class has a figure key.
        QString figureKey;
        if (kind == skPOI && className == QLatin1String("TQVShapePOI"))
            figureKey = (classKey + QLatin1Char('.') + POIShapeToString(figure).mid(3)).toLower();
        const QString selectedText = QStringLiteral(":selected");
        const QString hoverText = QStringLiteral(":hover");
        // The order of the keys is the order in which a selector is tried.
        if (selected)
            m.Keys[0] = selectedText;
        if (hover)
            m.Keys[1] = hoverText;
        m.Keys[2] = groupKey;
        m.Keys[3] = classKey;
        m.Keys[4] = figureKey;
        m.Keys[5] = groupKey + classKey;
        if (selected) {
            m.Keys[6] = groupKey + classKey + selectedText;
            m.Keys[8] = classKey + selectedText;
        }
        if (hover) {
            m.Keys[7] = groupKey + classKey + hoverText;
            m.Keys[9] = classKey + hoverText;
        }
        if (!figureKey.isEmpty())
            m.Keys[10] = groupKey + figureKey;
    }
    std::copy(m.Keys.begin(), m.Keys.end(), k.Keys.begin());
    const QString& groupKey = m.Keys[2];
    const QString& classKey = m.Keys[3];
    if (!name.isEmpty())
        k.Keys[11] = (QLatin1Char('#') + name).toLower();
    for (int32_t i = 0; i < FProperties.Count(); ++i) {
        const QString& p = FProperties[i];
        if (p.isEmpty())
            continue;
        const QString line = QLatin1Char('.') + p.toLower();
        // Each of the four keys ends with the line: where no selector does,
        // none of them can name one (a property line per shape, such as an
        // identifier, mostly names none).
        if (std::none_of(lists.begin(), lists.end(),
                [&line](const TQVCartoRuleList* list) { return list && list->MayEndWith(line); }))
            continue;
        k.LineKeys.push_back(line);
        k.LineKeys.push_back(groupKey + line);
        k.LineKeys.push_back(classKey + line);
        k.LineKeys.push_back(groupKey + classKey + line);
    }
}

void TQVCartoStyles::ApplyRules(const TQVCartoRuleList& list, const TShapeKeys& k)
{
    if (list.Count() == 0)
        return;
    // Selectors the shape's keys name, found through the list's index rather
    // than by comparing every selector with every key; applied in list order.
    // A selector named by one of the twelve keys applies once; otherwise once
    // for each property line naming it.
    struct THit {
        int32_t Index;
        bool ByKey;
    };
    std::vector<THit> hits;
    for (const QString& key : k.Keys)
        if (!key.isEmpty())
            if (const int32_t at = list.IndexOfKey(key); at >= 0)
                hits.push_back({ at, true });
    for (const QString& key : k.LineKeys)
        if (const int32_t at = list.IndexOfKey(key); at >= 0)
            hits.push_back({ at, false });
    std::stable_sort(hits.begin(), hits.end(), [](const THit& a, const THit& b) { return a.Index < b.Index; });
    for (size_t h = 0; h < hits.size();) {
        const int32_t index = hits[h].Index;
        size_t end = h;
        bool byKey = false;
        while (end < hits.size() && hits[end].Index == index)
            byKey = byKey || hits[end++].ByKey;
        const qvcss::TQVCartoCSSValues* first = list.Entry(index).First.get();
        for (size_t times = byKey ? 1 : end - h; times > 0; --times)
            ApplyChain(first);
        h = end;
    }
}

void TQVCartoStyles::ApplyChain(const TQVCartoCSSValues* first)
{
    for (const TQVCartoCSSValues* body = first; body; body = body->FNext.get()) {
        FCssValues = body;
        if (ConditionHolds(*body))
            CopyValues(*body);
    }
}

bool TQVCartoStyles::ConditionHolds(const TQVCartoCSSValues& body) const
{
    const TQVCartoCSSCondition op = body.FCondition;
    if (op == ccNo)
        return true;
    const QString& prop = body.FConditionProperty;
    const QString& value = body.FConditionValue;
    // The platform this sheet runs on answers to "fmx".
    if (SameText(prop, QStringLiteral("RTL")))
        return CompareWord(op, QStringLiteral("fmx"), value);
    if (SameText(prop, QStringLiteral("OS")))
        return CompareWord(op, StyleOS.get(), value);
    if (SameText(prop, QStringLiteral("HOLE")) && FSelectedItem->StyleKind() == skPolygon)
        return CompareWord(
            op, FSelectedItem->StyleHasHoleParent() ? QStringLiteral("true") : QStringLiteral("false"), value);

    const QString v = FProperties.Values(prop);
    switch (op) {
    case ccEgal:
        return v == value;
    case ccDifferent:
        return v != value;
    case ccSup:
        return StrToFloatDefDot(v, 0) > StrToFloatDefDot(value, 0);
    case ccInf:
        return StrToFloatDefDot(v, 0) < StrToFloatDefDot(value, 0);
    case ccSupEgal:
        return StrToFloatDefDot(v, 0) >= StrToFloatDefDot(value, 0);
    case ccInfEgal:
        return StrToFloatDefDot(v, 0) <= StrToFloatDefDot(value, 0);
    case ccStartPos:
        return v.startsWith(value);
    case ccPos:
        return v.contains(value);
    case ccNo:
        break;
    }
    return true;
}

void TQVCartoStyles::CopyValues(const TQVCartoCSSValues& b)
{
    TQVStyleTarget* s = FSelectedItem;
    const TQVStyleKind kind = s->StyleKind();
    const bool polygon = kind == skPolygon;

    if (b.Has(cpVisible)) {
        // "[text]": only shapes with something to show (a name or a house
        // number) are visible.
        if (b.FVisible == QLatin1String("[text]"))
            s->applyVisible(!FProperties.Values(QStringLiteral("name")).isEmpty()
                || !FProperties.Values(QStringLiteral("addr_housenumber")).isEmpty());
        else
            s->applyVisible(SameText(b.FVisible, QStringLiteral("true")));
    }
    if (b.Has(cpColor))
        s->applyColor(b.FCOlor);
    if (b.Has(cpHoverColor))
        s->applyHoverColor(b.FHoverColor);
    if (b.Has(cpHoverBorderColor))
        s->applyHoverBorderColor(b.FHoverBorderColor);
    if (b.Has(cpBorderColor))
        s->applyBorderColor(b.FBorderColor);
    if (b.Has(cpBorderSize))
        s->applyBorderSize(b.FBorderSize);
    if (b.Has(cpXAnchor))
        s->applyXAnchor(b.FXAnchor);
    if (b.Has(cpYAnchor))
        s->applyYAnchor(b.FYAnchor);

    if (polygon) {
        if (b.Has(cpFillColor))
            s->applyFillColor(b.FFillColor);
        if (b.Has(cpFillOpacity))
            s->applyFillOpacity(b.FFillOpacity);
        if (b.Has(cpPolygonStyle)) {
            s->applyBrushStyle(b.FPolygoneStyle);
            if (b.FPolygoneStyle == bsGraphic && b.Has(cpGraphic))
                s->applyBrushFilename(b.FGraphic);
        }
        if (b.Has(cpLevel)) {
            // "[height]" raises the polygon by its own height property.
            if (b.FLevel == QLatin1String("[height]"))
                s->applyLevel(Round(StrToFloatDefDot(FProperties.Values(QStringLiteral("height")), 0)));
            else
                s->applyLevelField(ValIntDef(b.FLevel, 0));
        }
    }
    if (polygon || kind == skLine) {
        if (b.Has(cpWeight))
            s->applyWeight(b.FWeight);
        if (b.Has(cpPenStyle))
            s->applyPenStyle(b.FPenStyle);
    }
    if (b.Has(cpOpacity))
        s->applyOpacity(b.FOpacity);
    if (b.Has(cpRotate))
        s->applyRotate(b.FRotate);
    if (kind == skMarker && b.Has(cpGraphic)) {
        if (b.FGraphic == QLatin1String("hide"))
            s->applyMarkerVisible(false);
        else
            s->applyFilename(b.FGraphic);
    }
    if (b.Has(cpZindex))
        s->applyZIndex(b.FZindex);
    if (b.Has(cpWidth))
        s->applyWidth(b.FWidth);
    if (b.Has(cpHeight))
        s->applyHeight(b.FHeight);
    if (kind == skPOI) {
        if (b.Has(cpFontFamily))
            s->applyFontFamily(b.FFontFamily);
        if (b.Has(cpFontSize))
            s->applyFontSize(b.FFontSize);
        if (b.Has(cpFontBold))
            s->applyFontBold(b.FFontBold);
        if (b.Has(cpFontItalic))
            s->applyFontItalic(b.FFontItalic);
        if (b.Has(cpUnit))
            s->applyUnit(b.FUnit);
        else
            s->reapplySize();
    }
}
