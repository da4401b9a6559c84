// The text-format members of shapes and lists: each reads and writes
// through the records of its kind.
#include "uqvMapFile_records.h"
#include "uqvNativeShape_lists.h"

QString TQVShape::ToTxt() { return ShapeToRecord(this); }

void TQVShape::setToTxt(const QString& value)
{
    TQVParamParser parser(QString(), QLatin1Char(';'));
    RecordToShape(this, parser, value);
}

QString TQVShapeList::ToTxt() { return ShapeListToText(this); }

void TQVShapeList::setToTxt(const QString& value) { TextToShapeList(this, value); }
