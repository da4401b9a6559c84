// TQVShapeStyleTarget: a shape as the style sheet sees it, for one styling.
#pragma once

#include "uqvNativeShape_base.h"

/* The sheet reads and writes a shape through its interface TQVStyleTarget.
   A shape inheriting it carried the interface's virtual table pointer, 8
   bytes in every shape for a call made once per restyle; this target is
   made on the stack for each styling instead and hands every call to the
   shape's own members of the same name (which the kinds override). */
class TQVShapeStyleTarget final : public TQVStyleTarget {
public:
    explicit TQVShapeStyleTarget(TQVShape& shape)
        : FShape(shape)
    {
    }

    QString StyleClassName() const override { return FShape.StyleClassName(); }
    TQVStyleKind StyleKind() const override { return FShape.StyleKind(); }
    QString StyleGroupName() const override { return FShape.StyleGroupName(); }
    QString StyleName() const override { return FShape.StyleName(); }
    QString StyleProperties() const override { return FShape.StyleProperties(); }
    TPOIShape StyleFigure() const override { return FShape.StyleFigure(); }
    bool StyleHover() const override { return FShape.StyleHover(); }
    bool StyleSelected() const override { return FShape.StyleSelected(); }
    bool StyleHasHoleParent() const override { return FShape.StyleHasHoleParent(); }
    void setStyleTime(uint32_t value) override { FShape.setStyleTime(value); }
    void applyVisible(bool value) override { FShape.applyVisible(value); }
    void applyColor(TAlphaColor value) override { FShape.applyColor(value); }
    void applyHoverColor(TAlphaColor value) override { FShape.applyHoverColor(value); }
    void applyHoverBorderColor(TAlphaColor value) override { FShape.applyHoverBorderColor(value); }
    void applyBorderColor(TAlphaColor value) override { FShape.applyBorderColor(value); }
    void applyBorderSize(int32_t value) override { FShape.applyBorderSize(value); }
    void applyXAnchor(int32_t value) override { FShape.applyXAnchor(value); }
    void applyYAnchor(int32_t value) override { FShape.applyYAnchor(value); }
    void applyOpacity(uint8_t value) override { FShape.applyOpacity(value); }
    void applyRotate(bool value) override { FShape.applyRotate(value); }
    void applyZIndex(int32_t value) override { FShape.applyZIndex(value); }
    void applyWidth(int32_t value) override { FShape.applyWidth(value); }
    void applyHeight(int32_t value) override { FShape.applyHeight(value); }
    void applyFillColor(TAlphaColor value) override { FShape.applyFillColor(value); }
    void applyFillOpacity(uint8_t value) override { FShape.applyFillOpacity(value); }
    void applyBrushStyle(TBrushStyle value) override { FShape.applyBrushStyle(value); }
    void applyBrushFilename(const QString& value) override { FShape.applyBrushFilename(value); }
    void applyLevel(int32_t value) override { FShape.applyLevel(value); }
    void applyLevelField(int32_t value) override { FShape.applyLevelField(value); }
    void applyWeight(uint8_t value) override { FShape.applyWeight(value); }
    void applyPenStyle(TPenStyle value) override { FShape.applyPenStyle(value); }
    void applyMarkerVisible(bool value) override { FShape.applyMarkerVisible(value); }
    void applyFilename(const QString& value) override { FShape.applyFilename(value); }
    void applyFontFamily(const QString& value) override { FShape.applyFontFamily(value); }
    void applyFontSize(int32_t value) override { FShape.applyFontSize(value); }
    void applyFontBold(bool value) override { FShape.applyFontBold(value); }
    void applyFontItalic(bool value) override { FShape.applyFontItalic(value); }
    void applyUnit(TPOIUnit value) override { FShape.applyUnit(value); }
    void reapplySize() override { FShape.reapplySize(); }

private:
    TQVShape& FShape;
};
