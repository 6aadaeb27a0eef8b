/*
 * Builds a text block from a settings record, and stores and reloads that record as named
 * parameters on a drawing object. CreateTextFromLayoutSettings makes the font, builds the block at
 * the origin, fits it into the box or at the anchor, and then writes the settings and words onto
 * it. ReadTextLayoutSettings takes them back from an object or a parameter list, so the result can
 * be passed in again with other words. The parameter names are the link between writer and reader
 * and must stay the same in both. txtConstraints carries the margins and fitting rules to the
 * block and has its own archive form.
 */
#include "txtLayoutSettings.h"

#include <cmath>

#include "txtBlock.h"
#include "txtCorvaneFont.h"
#include "txtSupport.h"
#include "txtTtfFont.h"
#include "utAppShell.h"
#include "utParameterList.h"
#include "vcCadObject.h"

AR_IMPLEMENT_SERIAL(txtConstraints, arObject, 1)

// ---- constraints -----------------------------------------------------------------------------

txtConstraints::txtConstraints(std::int32_t kind, std::int32_t vertical, std::int32_t horizontal,
                               std::int32_t justify)
    : verticalConstraint(vertical), horizontalConstraint(horizontal), justification(justify), marginKind(kind) {
    // Any other kind keeps the members' defaults, absolute margins of 0. Kind 2 gives 0.2
    // relative, which on an extent of 200 resolves to 40 on each side.
    if (kind < 0 || kind > 2) return;
    const txtConstraintValue m{0.1 * kind, false};
    leftMargin = rightMargin = bottomMargin = topMargin = m;
}

void txtConstraintValue::Serialize(arArchive& ar) {
    if (ar.IsStoring()) {
        ar << static_cast<std::uint8_t>(1) << value << static_cast<std::uint8_t>(absolute ? 1 : 0);
        return;
    }
    std::uint8_t version, flag;
    ar >> version;
    // Checked before any member is assigned, so a wrong version leaves the margin as it was.
    if (version != 1) throw arException("txtConstraintValue::Serialize - wrong version");
    value = txtSupport::ReadValue(ar, "txtConstraints::Serialize");
    ar >> flag;
    absolute = flag != 0;
}

void txtConstraints::Serialize(arArchive& ar) {
    if (ar.IsStoring()) {
        ar << kVersion << verticalConstraint << horizontalConstraint << justification << marginKind;
    } else {
        std::int32_t version;
        ar >> version;
        if (version != kVersion) throw arException("txtConstraints::Serialize - wrong version");
        ar >> verticalConstraint >> horizontalConstraint >> justification >> marginKind;
    }
    // The margins run in both directions, since each one tests the archive itself. Their order is
    // part of the stored form, and each carries its own version byte.
    leftMargin.Serialize(ar);
    rightMargin.Serialize(ar);
    bottomMargin.Serialize(ar);
    topMargin.Serialize(ar);
}

// ---- settings on an object -------------------------------------------------------------------

bool HasTextLayoutSettings(const vcCadObject* object) {
    return object && object->ParameterExists("_txtAL_Version", UTP_INT);
}

bool ReadTextLayoutSettings(txtLayoutSettings& s, vcCadObject* object, std::string* text) {
    if (!HasTextLayoutSettings(object)) return false;
    // The object's own list: the version key proves it has one.
    return ReadTextLayoutSettings(s, *const_cast<utParameterList*>(object->GetParameterList()), text);
}

bool ReadTextLayoutSettings(txtLayoutSettings& s, utParameterList& o, std::string* text) {
    // Tested before the other reads, because those add missing keys with their defaults; a list
    // without settings would otherwise gain a whole set.
    if (!o.ParameterExists("_txtAL_Version", UTP_INT)) return false;
    o.GetInt("_txtAL_Version", 1, true);
    // A record without this key counts as being in the current units, so its lengths are not
    // converted.
    const bool storedInMM = o.GetBool("_txtAL_InMM", IsAppInMM(), true);
    s.useTrueType = o.GetBool("_txtAL_use_ttf_font", s.useTrueType, true);
    s.fontName = o.GetString("_txtAL_font_name", s.fontName, true);
    s.bold = o.GetBool("_txtAL_bold_font", s.bold, true);
    s.italic = o.GetBool("_txtAL_italic_font", s.italic, true);
    s.justification = o.GetInt("_txtAL_text_justify", s.justification, true);
    s.autoLayout = o.GetBool("_txtAL_auto_layout", s.autoLayout, true);
    // A corner or anchor that is no finite number makes no box or point: the
    // fitting would spread the text over infinities.
    if (!o.GetBool("_txtAL_text_box_invalid", s.textBox.IsInvalid(), true)) {
        // The record's own corners serve as defaults, or 0 when its box is invalid. If the list
        // then holds no corners either, the box has no extent and CreateTextFromLayoutSettings
        // refuses it.
        const geBox2 was = s.textBox;
        const gePoint2 a{o.GetDouble("_txtAL_text_box_blc_x", was.IsInvalid() ? 0.0 : was.MinX, true),
                         o.GetDouble("_txtAL_text_box_blc_y", was.IsInvalid() ? 0.0 : was.MinY, true)};
        const gePoint2 b{o.GetDouble("_txtAL_text_box_trc_x", was.IsInvalid() ? 0.0 : was.MaxX, true),
                         o.GetDouble("_txtAL_text_box_trc_y", was.IsInvalid() ? 0.0 : was.MaxY, true)};
        const bool finite = std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(b.x) && std::isfinite(b.y) &&
                            !a.IsInvalid() && !b.IsInvalid();
        s.textBox = finite ? geBox2(a, b) : geBox2();
    } else {
        s.textBox = geBox2();
    }
    if (!o.GetBool("_txtAL_text_anchor_invalid", s.anchor.IsInvalid(), true)) {
        const gePoint2 was = s.anchor;
        const gePoint2 p{o.GetDouble("_txtAL_text_anchor_x", was.IsInvalid() ? 0.0 : was.x, true),
                         o.GetDouble("_txtAL_text_anchor_y", was.IsInvalid() ? 0.0 : was.y, true)};
        s.anchor = (std::isfinite(p.x) && std::isfinite(p.y) && !p.IsInvalid()) ? p : gePoint2();
    } else {
        s.anchor = gePoint2();
    }
    s.marginSpacing = o.GetInt("_txtAL_margin_spacing", s.marginSpacing, true);
    s.verticalConstraint = o.GetInt("_txtAL_vertical_constraint", s.verticalConstraint, true);
    s.horizontalConstraint = o.GetInt("_txtAL_horizontal_constraint", s.horizontalConstraint, true);
    s.width = o.GetDouble("_txtAL_width", s.width, true);
    s.height = o.GetDouble("_txtAL_height", s.height, true);
    // Zero already has a meaning for both lengths: in automatic layout it selects the text box's
    // own size.
    if (!std::isfinite(s.width)) s.width = 0.0;
    if (!std::isfinite(s.height)) s.height = 0.0;
    // Only the record is converted; the list keeps its stored lengths and unit flag together, so a
    // later read starts from the same values. A stored width of 10 inches becomes 254 when the
    // application works in millimetres.
    const double f = txtSupport::UnitsFactor(storedInMM, IsAppInMM());
    s.width *= f;
    s.height *= f;
    // Read even when text is null, with an empty default; the caller's string serves as the
    // default when there is one.
    const std::string stored = o.GetString("_txtAL_Text", text ? *text : std::string(), true);
    if (text) *text = stored;
    return true;
}

bool WriteTextLayoutSettings(const txtLayoutSettings& s, vcCadObject* object, std::string_view text) {
    if (!object) return false;
    vcCadObject& o = *object;
    o.SetIntParameter("_txtAL_Version", 1);
    // Records the units in force now, so width and height must already be in them.
    o.SetBoolParameter("_txtAL_InMM", IsAppInMM());
    o.SetBoolParameter("_txtAL_use_ttf_font", s.useTrueType);
    o.SetStringParameter("_txtAL_font_name", s.fontName);
    o.SetBoolParameter("_txtAL_bold_font", s.bold);
    o.SetBoolParameter("_txtAL_italic_font", s.italic);
    o.SetIntParameter("_txtAL_text_justify", s.justification);
    o.SetBoolParameter("_txtAL_auto_layout", s.autoLayout);
    o.SetBoolParameter("_txtAL_text_box_invalid", s.textBox.IsInvalid());
    // Corners from an earlier write may stay on the object when the box is invalid. The flag
    // written above keeps the reader from using them, and the anchor works the same way.
    if (!s.textBox.IsInvalid()) {
        o.SetDoubleParameter("_txtAL_text_box_blc_x", s.textBox.MinX);
        o.SetDoubleParameter("_txtAL_text_box_blc_y", s.textBox.MinY);
        o.SetDoubleParameter("_txtAL_text_box_trc_x", s.textBox.MaxX);
        o.SetDoubleParameter("_txtAL_text_box_trc_y", s.textBox.MaxY);
    }
    o.SetBoolParameter("_txtAL_text_anchor_invalid", s.anchor.IsInvalid());
    if (!s.anchor.IsInvalid()) {
        o.SetDoubleParameter("_txtAL_text_anchor_x", s.anchor.x);
        o.SetDoubleParameter("_txtAL_text_anchor_y", s.anchor.y);
    }
    o.SetIntParameter("_txtAL_margin_spacing", s.marginSpacing);
    o.SetIntParameter("_txtAL_vertical_constraint", s.verticalConstraint);
    o.SetIntParameter("_txtAL_horizontal_constraint", s.horizontalConstraint);
    o.SetDoubleParameter("_txtAL_width", s.width);
    o.SetDoubleParameter("_txtAL_height", s.height);
    o.SetStringParameter("_txtAL_Text", text);
    return true;
}

// ---- making the text ---------------------------------------------------------------------------

std::unique_ptr<txtBlock> CreateTextFromLayoutSettings(const txtLayoutSettings& s, std::string_view text) {
    // Refused before a font is made, as neither case can give a block.
    if (text.empty() || s.fontName.empty()) return nullptr;
    std::unique_ptr<txtFont> font;
    if (s.useTrueType) {
        // Bold and italic reach only the TrueType font; the single-line font is made from its name
        // alone.
        font = std::make_unique<txtTtfFont>(s.fontName, s.bold ? 700 : 400, s.italic);
    } else {
        font = CreateSingleLineFont(s.fontName, 16.0);
    }
    if (!font || font->IsInvalid()) return nullptr;
    const bool vertical = font->IsVertical();
    // The font decides the writing direction: vertical text runs down, other text to the right.
    const geVector2 direction = vertical ? geVector2{0.0, -1.0} : geVector2{1.0, 0.0};
    auto block = std::make_unique<txtBlock>(text, *font, 0.0, 0.0, direction, vertical);
    // The block keeps only the font's description, so the font can go before the fitting starts.
    font.reset();
    if (!block->GetBaseCurve()) return nullptr;

    if (s.autoLayout) {
        const geBox2& box = s.textBox;
        // Written as not greater than 0 so that a NaN length is refused too. The box is needed
        // even when width and height are both set, because its centre places the fit.
        if (box.IsInvalid() || !(box.XLength() > 0.0) || !(box.YLength() > 0.0)) return nullptr;
        const double w = s.width > 0.0 ? s.width : box.XLength();
        const double h = s.height > 0.0 ? s.height : box.YLength();
        const gePoint2 c = box.Centre();
        // The fitting box is centred on the text box. For a text box from (0,0) to (200,280) with
        // width 100 and height 0, it spans x 50 to 150 and y 0 to 280.
        const geBox2 fit({c.x - w / 2, c.y - h / 2}, {c.x + w / 2, c.y + h / 2});
        if (!block->FitIntoBox(fit, txtConstraints(s.marginSpacing, s.verticalConstraint, s.horizontalConstraint,
                                                   s.justification)))
            return nullptr;
    } else if (s.height > 0.0 && !s.anchor.IsInvalid()) {
        // Here height is the height of the text, and the width, margins and constraints play no
        // part.
        if (!block->FitAtPoint(s.height, s.anchor, s.justification)) return nullptr;
    } else {
        return nullptr;
    }
    // Done last, so only a fitted block carries settings. They are stored as given: a width of 0
    // stays 0 and follows the text box again next time.
    WriteTextLayoutSettings(s, block.get(), text);
    return block;
}
