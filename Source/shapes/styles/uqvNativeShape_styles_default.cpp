// The default style sheet: the look of the vector-tile features and of the
// default group's markers. Every set of shape groups starts with it.
#include "uqvNativeShape_styles.h"

#include <cstring>

namespace {

// The rules in sheet order. "@name@" stands for the base64 text of the
// picture of that name (uqvNativeShape_styles_pictures.cpp). Two rules start
// with a blank, as they always have; the head is trimmed, so it changes
// nothing.
const char* const DefaultRules[] = {
    ".Polygone {if:kind!=;weight:0;zindex:-1;hcolor:none}",
    ".Line {if:kind!=;hcolor:none;}",
    ".Line {if:is_tunnel=yes;zindex:-50;opacity:40;bsize:0;penStyle:dash;}",
    ".marker [zoom *] {if:kind=;visible:true;}",
    ".marker [zoom *] {if:kind!=;visible:false;}",
    ".marker [if:kind!=;zoom 18,19,20,21,22] {visible:[text]}",
    ".marker [if:kind=;zoom 18,19,20,21,22] {visible:true}",
    ".marker {if:kind!=;zindex:11;xanchor:50%;yanchor:50%}",
    "#.marker [zoom *] {visible:true;}",
    "#.marker [zoom 18,19,20,21,22] {visible:true;zindex:5}",
    ".marker.kind:bakery{graphic:base64,@bakery@}",
    ".marker.kind:bank {graphic:base64,@bank@}",
    ".marker.kind:cafe {graphic:base64,@cafe@;zindex:20}",
    // The picture ends the value: a character behind it would spoil its
    // base64 text and the icon would never load.
    ".marker.kind:embassy{visible:true;graphic:base64,@embassy@}",
    ".kind:ocean {fcolor:#54b4eA;}",
    ".kind:water,.polygone.kind:riverbank, .line.kind:riverbank, .kind:drain, .kind:basin, .kind:canal "
    "{weight:0;fcolor:#54b4eA;zindex:-10}",
    ".polygone.kind:riverbank {if:is_tunnel=yes;fopacity:5;}",
    ".kind:tree {color:green}",
    ".kind:drain {weight:1;penstyle:dash;}",
    ".kind:dam {color:#04408F;}",
    ".kind:bridge {fcolor:#938A8A;fopacity:100;zindex:1;}",
    ".poi {zindex:20;}",
    ".Poi.Text [zoom *]{if:kind=building;visible:false;}",
    ".Poi.Text [zoom *]{width:50;height:100;}",
    ".Poi.Text [zoom 18,19,20,21,22]{if:kind=building;visible:[text];}",
    ".Poi.Text [zoom 18,19,20,21,22]{width:60;}",
    ".Poi.Text [zoom *]{if:kind=chapel;visible:false;}",
    ".Poi.Text [zoom 19,20,21,22]{if:kind=chapel;visible:[text];}",
    ".Poi.Text {if:kind!=;color:black;rotation:true;zindex:5;}",
    ".Poi.Text {if:kind=riverbank;color:blue;zindex:5;width:0}",
    ".kind:address [zoom *] {visible:false;}",
    ".kind:address [zoom 19,20,21,22] {visible:true;}",
    ".kind:town {fontsize:18;}",
    ".kind:village {if:population<5000;fontsize:12;color:green;}",
    ".kind:village {if:population>6000;fontsize:12;color:blue}",
    ".land:base {}",
    ".kind:train, .kind:subway, .kind:railway {hcolor:none;zindex:-1;color:gray;weight:2;bsize:0;penStyle:dash;}",
    ".kind:rail {bcolor:#0C0D0D;color:white;weight:1;bsize:3;penStyle:dash;}",
    ".kind:rail {if:is_tunnel=yes;zindex:-1;color:gray;weight:2;bsize:0;penStyle:dash;}",
    ".kind:rail {if:is_tunnel!=yes;zindex:3;}",
    ".kind:railway {fopacity:0;}",
    ".landuse_kind:railway{fcolor:#343030;}",
    ".kind:highway {color:#EC7D06;weight:9;zindex:2}",
    ".kind:major_road{color:#e0f45e;weight:6;zindex:2;}",
    ".kind:minor_road{color:#f1e755;weight:4;zindex:2;}",
    ".kind:municipality{color:#161510;weight:2;penStyle:dotDash;zindex:1;}",
    ".kind:forest {fcolor:#256D15;}",
    ".kind:wood {fcolor:#70B21F;}",
    ".kind:park {fcolor:#a3EF92;zindex:-1;}",
    ".landuse_kind:park {fcolor:#a3EF92;}",
    ".kind:scrub {visible:false;}",
    " .kind:meadow {fcolor:#BFF778;}",
    ".kind:grass, .kind:garden, .kind:recreation_ground {weight:0;fcolor:#AAF74B;zindex:-1;}",
    ".kind:pitch {weight:0;fcolor:#4ea62f;fopacity:100;}",
    ".kind:allotments {weight:1;color:black;fcolor:#cadca9;fopacity:100;}",
    ".kind:farmland {fcolor:#DFC507;}",
    ".kind:farm {fcolor:#bbaf0a;}",
    ".kind:pier {fcolor:gray;fopacity:100;}",
    ".kind:cemetery, .kind:church, .kind:cathedral, .landuse_kind:place_of_worship{fcolor:#57564c;}",
    ".kind:wetland {fcolor:#BDD2D9;}",
    ".line.kind:water {color:#54b4eA;weight:1;}",
    ".kind:ditch {color:#8AADC0;weight:2;}",
    ".kind:stream {color:#54b4eA;weight:3;}",
    ".kind:river {color:#54b4eA;weight:4;zindex:-1}",
    " .kind:residential {opacity:0;fcolor:#BABDB7;}",
    ".kind:commercial {visible:false;fcolor:#929491;zindex:-1;}",
    ".kind:lock {fopacity:100;fcolor:#844E06;color:#844E06;}",
    ".polygone.kind:building,.polygone.landuse_kind:residential, .kind:place_of_worship,.kind:dormitory, "
    ".kind:hangar, .kind:office, .kind:garage, .kind:ruins , .kind:civic, .kind:private , .kind:greenhouse, "
    ".kind:house,.kind:theatre,.kind:cinema"
    "{if:label_placement!=yes;weight:1;color:#844E06;fcolor:#D3BB94;fopacity:50;zindex:-10;}",
    ".polygone.kind:building,.polygone.landuse_kind:residential, .kind:place_of_worship,.kind:dormitory, "
    ".kind:hangar, .kind:office, .kind:garage, .kind:ruins , .kind:civic, .kind:private , .kind:greenhouse, "
    ".kind:house,.kind:theatre,.kind:cinema{if:hole=true;fcolor:silver;fopacity:100;zindex:0;}",
    ".kind:hospital {fopacity:0;zindex:-10;}",
    ".kind:farmyard {fcolor:#D47F0E;}",
    ".kind:roof {visible:false;}",
    ".kind:path {color:#4B3211;penStyle:Dot;weight:1;}",
    ".kind:industrial,.kind:commercial, .kind:common {visible:false;}",
    ".kind:college,.kind:school,.kind:university {if:label_placement!=yes;fcolor:#FBF3D5;zindex:-1;}",
    ".kind:pedestrian, .kind:playground {if:label_placement!=yes;fopacity:0;zindex:-1;}",
    ".Poi:hover {fontsize:24;hcolor:#B02D2D}",
    ".marker.kind:toilets{graphic:base64,@toilets@;visible:true}",
    ".marker.kind:subway_entrance{graphic:base64,@subway_entrance@;visible:true}",
    ".marker.kind:supermarket, .marker.kind:butcher{graphic:base64,@supermarket@;visible:true}",
    ".marker.kind:bar,.marker.kind:pub{graphic:base64,@bar@;visible:true}",
    ".marker.kind:restaurant, .marker.kind:fast_food{graphic:base64,@restaurant@;visible:true;zindex:20}",
    ".marker.kind:post_office{graphic:base64,@post_office@;visible:true}",
    ".marker.kind:pharmacy{graphic:base64,@pharmacy@;zindex:20;visible:true}",
    ".kind:footway {graphic:base64,@footway@;brushstyle:graphic;fopacity:50}",
    ".kind:civic, .kind:public {if:rtl=vcl;zindex:-1;brushstyle:DiagCross;fopacity:100;fcolor:red;color:red;weight:2;"
    "hbcolor:none}",
    ".kind:civic, .kind:public {if:rtl=fmx;graphic:base64,@civic@;brushstyle:graphic;fopacity:50}",
    ".kind:parking{if:rtl=vcl;zindex:-1;brushstyle:BDiagonal;fopacity:100;fcolor:#54b4eA;color:#54b4eA;weight:2;"
    "hbcolor:none}",
    ".kind:parking{if:rtl=fmx;zindex:-1;graphic:base64,@parking_area@;brushstyle:graphic;fopacity:50}",
    ".Marker.kind:parking {zindex:20;visible:true;graphic:base64,@parking@;}",
};

// Adjacent string literals with no comma between them join into one rule, so the rules written
// over two or three lines (water, buildings, civic, parking) count once each. A comma dropped
// between two separate rules would merge them and trip this check, and adding or removing a rule
// also fails the build until the number is changed.
static_assert(sizeof(DefaultRules) / sizeof(DefaultRules[0]) == 90, "the default sheet has 90 rules");

// Returns the Base64 text of the picture whose Name equals name exactly and case-sensitively,
// scanning the table from the start; if two entries shared a name, the first would win. For
// example, "parking" matches only the entry named parking and never parking_area, because the
// whole name must be equal.
QString PictureText(const QString& name)
{
    for (int32_t i = 0; i < StylePictureCount; ++i)
        if (name == QLatin1String(StylePictures[i].Name))
            return QString::fromLatin1(StylePictures[i].Base64);
    // With no match the result is an empty string, so ExpandRule removes the placeholder and
    // leaves "graphic:base64," with nothing after it.
    return {};
}

// A rule with its "@name@" place holders filled in.
QString ExpandRule(const char* rule)
{
    // The rules are plain ASCII, so the Latin-1 conversion turns each byte into one character and
    // the indexes below count bytes of the rule.
    QString text = QString::fromLatin1(rule);
    qsizetype at = text.indexOf(QLatin1Char('@'));
    while (at >= 0) {
        // The closing mark is searched for from the character after the opening one, so "@@" gives
        // an empty name, which PictureText does not find.
        const qsizetype end = text.indexOf(QLatin1Char('@'), at + 1);
        // A lone '@' with no partner is kept as it stands and ends the expansion, so "a@b" comes
        // back unchanged.
        if (end < 0)
            break;
        // For ".marker.kind:bank {graphic:base64,@bank@}", at is the index of the first '@' and
        // end is at + 5, so mid(at + 1, 4) takes "bank".
        const QString picture = PictureText(text.mid(at + 1, end - at - 1));
        // Replaces the name together with both marks: end - at + 1 is 6 characters for "@bank@",
        // and the picture text takes their place.
        text.replace(at, end - at + 1, picture);
        // The search starts again just past the inserted text, so a second placeholder in the same
        // rule is also filled in, and the picture text itself is never scanned for marks. When the
        // picture is empty, the search starts again at the same index.
        at = text.indexOf(QLatin1Char('@'), at + picture.size());
    }
    return text;
}

} // namespace

// The reference points to a function-local static, so it stays valid for the rest of the program,
// and every caller shares the same string.
const QString& DefaultStyleSheet()
{
    // Built once, on first use (thread-safe static initialisation).
    static const QString sheet = [] {
        QString text;
        // The rules are appended in array order with no separator between them. Each rule ends
        // with its closing brace, so the blocks stay apart in the joined text.
        for (const char* rule : DefaultRules)
            text += ExpandRule(rule);
        return text;
    }();
    return sheet;
}
