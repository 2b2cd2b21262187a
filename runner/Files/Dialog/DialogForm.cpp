// The player dialogs drawn by the runner: a form's fields, buttons, keys and
// clicks, its layout in the window and its picture.
#include "Files/Dialog/DialogForm.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Files/Graphics/Graphics_Draw.h"
#include "Files/Graphics/Graphics_Text.h"
#include "Files/Graphics_API/Graphics_Matrix.h"
#include "Files/Graphics_API/Graphics_VertexBatch.h"

namespace {

// True for the second and later bytes of a UTF-8 character, which have the form 10xxxxxx. Carets
// are byte offsets, and the helpers below use this test to keep them on the start of a character.
bool Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Counts lead bytes only, so "né", three bytes long, has two characters.
size_t Characters(const std::string& s) {
    size_t n = 0;
    for (char c : s) n += Continuation(c) ? 0 : 1;
    return n;
}

// Goes back one byte and then over continuation bytes to the character's start; at 0 it stays
// there.
size_t Previous(const std::string& s, size_t at) {
    if (at == 0) return 0;
    --at;
    while (at > 0 && Continuation(s[at])) --at;
    return at;
}

// The counterpart of Previous: the start of the following character, or the text's size at its
// end.
size_t Next(const std::string& s, size_t at) {
    if (at >= s.size()) return s.size();
    ++at;
    while (at < s.size() && Continuation(s[at])) ++at;
    return at;
}

// The first `limit` characters of a text.
std::string CutToCharacters(const char* text, size_t limit) {
    std::string s = text ? text : "";
    size_t chars = 0;
    // Stops at the lead byte that follows the last allowed character, so no character is split.
    // With a limit of 3, "abcd" is cut at the "d", offset 3.
    for (size_t i = 0; i < s.size(); ++i)
        if (!Continuation(s[i]) && chars++ == limit) {
            s.resize(i);
            break;
        }
    return s;
}

// Must agree with the editCount of DesignOf: typing and focus go by this number, layout and clicks
// by the other.
int32_t EditCount(DialogFormKind kind) { return kind == FORM_INPUT ? 1 : kind == FORM_LOGIN ? 2 : 0; }

// A negative result means the form is still open. The first answer stands and later ones change
// nothing.
void Answer(DialogForm& form, bool confirm) {
    if (form.result < 0) form.result = confirm ? 1 : 0;
}

// A form's controls in layout units (the size of a character a quarter wide
// and an eighth high), before it is fitted to its prompt.
struct Unit {
    float x, y, w, h;
};
struct Design {
    float width, height;
    // A width of 0 means the form has no prompt, as for the login; the layout then skips measuring
    // it.
    Unit prompt;
    bool centred;
    Unit edits[2], labels[2], buttons[2];
    int32_t editCount, buttonCount;
};

// The first button of each design is the one that confirms, which the click handling and the
// labels rely on.
Design DesignOf(DialogFormKind kind) {
    switch (kind) {
        case FORM_INPUT:
            return {319, 74, {17, 16, 248, 8}, false, {{17, 27, 282, 14}}, {}, {{205, 53, 50, 14}, {262, 53, 50, 14}},
                    1,   2};
        case FORM_QUESTION:
            return {319, 74, {17, 16, 286, 30}, true, {}, {}, {{60, 53, 50, 14}, {211, 53, 50, 14}}, 0, 2};
        case FORM_LOGIN:
            return {197,
                    82,
                    {0, 0, 0, 0},
                    false,
                    {{55, 20, 124, 14}, {55, 38, 123, 14}},
                    {{14, 20, 38, 12}, {15, 39, 38, 12}},
                    {{7, 61, 50, 14}, {140, 61, 50, 14}},
                    2,
                    2};
        case FORM_MESSAGE:
        default: return {316, 92, {17, 14, 279, 51}, false, {}, {}, {{259, 71, 50, 14}}, 0, 1};
    }
}

const char* ButtonLabel(DialogFormKind kind, int32_t button) {
    if (kind == FORM_QUESTION) return button == 0 ? "Yes" : "No";
    return button == 0 ? "OK" : "Cancel";
}

const char* const LOGIN_LABELS[2] = {"Username", "Password"};
// The height of the title strip. The designs leave it out, so the layout adds it above every
// control.
constexpr float TITLE_UNITS = 12;

// The text as the renderer draws it literally: every '#' escaped, since a bare
// one is a line break there.
std::string Literal(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        if (c == '#') out += '\\';
        out += c;
    }
    return out;
}

// The caption and prompts keep their line breaks; a carriage return from the
// built-ins' '#' becomes the renderer's '#'.
std::string Multiline(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '#') out += "\\#";
        else if (c == '\r' || c == '\n') out += '#';
        else out += c;
    }
    return out;
}

}  // namespace

// Null texts become empty ones. Starting texts are cut to the field limit and get the caret at
// their end; a kind without fields ignores them.
DialogForm DialogForm_Make(DialogFormKind kind, const char* caption, const char* prompt, const char* first,
                           const char* second) {
    DialogForm form;
    form.kind = kind;
    form.caption = caption ? caption : "";
    form.prompt = prompt ? prompt : "";
    const char* texts[2] = {first, second};
    for (int32_t i = 0; i < EditCount(kind); ++i) {
        form.fields[i].text = CutToCharacters(texts[i], FORM_FIELD_LIMIT);
        form.fields[i].caret = form.fields[i].text.size();
    }
    return form;
}

void DialogForm_Type(DialogForm& form, const char* utf8) {
    // A question or message has no fields, so typing into it ends here.
    if (form.result >= 0 || !utf8 || form.focus >= EditCount(form.kind)) return;
    DialogField& f = form.fields[form.focus];
    // Room is counted in characters, not bytes. The min keeps the unsigned subtraction from
    // wrapping if the text is already over the limit.
    size_t room = FORM_FIELD_LIMIT - std::min(FORM_FIELD_LIMIT, Characters(f.text));
    std::string typed;
    for (const char* p = utf8; *p;) {
        const unsigned char lead = static_cast<unsigned char>(*p);
        // The character's length comes from the continuation bytes after its first byte; the
        // terminating zero is not one, so the scan stops there.
        size_t len = 1;
        while (Continuation(p[len])) ++len;
        // Control characters and DEL are dropped, as are characters beyond the limit, but the loop
        // still steps over them whole.
        if (lead >= 0x20 && lead != 0x7F && room > 0) {
            typed.append(p, len);
            --room;
        }
        p += len;
    }
    f.text.insert(f.caret, typed);
    f.caret += typed.size();
}

void DialogForm_Key(DialogForm& form, DialogFormKey key) {
    if (form.result >= 0) return;
    const int32_t edits = EditCount(form.kind);
    // Null for a form without fields, which makes the editing keys below do nothing.
    DialogField* f = form.focus < edits ? &form.fields[form.focus] : nullptr;
    switch (key) {
        case FORM_KEY_ENTER: Answer(form, true); break;
        // A message has one button: leaving it is its OK.
        case FORM_KEY_ESCAPE: Answer(form, form.kind == FORM_MESSAGE); break;
        case FORM_KEY_TAB:
            // Wraps around: in the login form the focus goes from 0 to 1 and back to 0.
            if (edits > 1) form.focus = (form.focus + 1) % edits;
            break;
        case FORM_KEY_BACKSPACE:
            if (f && f->caret > 0) {
                // Erases the whole character before the caret, so an "é" goes with both its bytes.
                const size_t from = Previous(f->text, f->caret);
                f->text.erase(from, f->caret - from);
                f->caret = from;
            }
            break;
        case FORM_KEY_DELETE:
            if (f && f->caret < f->text.size()) f->text.erase(f->caret, Next(f->text, f->caret) - f->caret);
            break;
        case FORM_KEY_LEFT:
            if (f) f->caret = Previous(f->text, f->caret);
            break;
        case FORM_KEY_RIGHT:
            if (f) f->caret = Next(f->text, f->caret);
            break;
        case FORM_KEY_HOME:
            if (f) f->caret = 0;
            break;
        case FORM_KEY_END:
            if (f) f->caret = f->text.size();
            break;
    }
}

// Works from the same layout as DialogForm_Draw, so it must be given the same window size for
// clicks to match the picture.
void DialogForm_Click(DialogForm& form, float x, float y, int32_t width, int32_t height) {
    if (form.result >= 0) return;
    const DialogLayout l = DialogForm_Layout(form, width, height);
    for (int32_t b = 0; b < l.buttonCount; ++b)
        if (l.buttons[b].Holds(x, y)) {
            Answer(form, b == 0);
            return;
        }
    // A click moves the focus only; the field's caret stays where it was.
    for (int32_t e = 0; e < l.editCount; ++e)
        if (l.edits[e].Holds(x, y)) form.focus = e;
}

// The login's second field shows one asterisk for each character, not for each byte. An unknown
// field gives an empty text.
std::string DialogForm_Shown(const DialogForm& form, int32_t field) {
    if (field < 0 || field >= EditCount(form.kind)) return "";
    const std::string& text = form.fields[field].text;
    if (form.kind == FORM_LOGIN && field == 1) return std::string(Characters(text), '*');
    return text;
}

// Turns a design into window pixels: it takes the unit size from the font, makes room for a long
// prompt, shrinks the form to fit and centres it. Clicks and drawing both use the result.
DialogLayout DialogForm_Layout(const DialogForm& form, int32_t width, int32_t height) {
    const Design d = DesignOf(form.kind);
    // The font's character size gives the units, as a dialog's font does.
    const int32_t font = Text_GetFont();
    // Measures with the font that DialogForm_Draw selects; the caller's font is put back after the
    // last measurement.
    Text_SetFont(-1);
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    // The average width over the 52 letters. The floor of 1 keeps the units above zero, as they
    // are divided by below.
    const float charW = std::max(1.0f, static_cast<float>(Text_StringWidth(alphabet, -1, -1)) / 52.0f);
    const float charH = std::max(1.0f, static_cast<float>(Text_StringHeight("M", -1, -1)));
    // With characters 8 wide and 16 high both units are 2 pixels, so an input form 319 units wide
    // takes 638 pixels.
    float ux = charW / 4, uy = charH / 8;
    // The prompt's wrapped height, and how far it pushes the controls below it down.
    float extra = 0;
    if (d.prompt.w > 0) {
        const std::string prompt = Multiline(form.prompt);
        const float h =
            static_cast<float>(Text_StringHeight(prompt.c_str(), -1, static_cast<int32_t>(d.prompt.w * ux)));
        // Only the height beyond the design counts. At 2 pixels a unit, a prompt wrapped to 48
        // pixels is 24 units high; in a design of 8 it adds 16.
        extra = std::max(0.0f, h / uy - d.prompt.h);
    }
    Text_SetFont(font);
    const float unitsW = d.width, unitsH = d.height + TITLE_UNITS + extra;
    // Smaller windows shrink the whole form to fit.
    const float fit = std::min(
        {1.0f, 0.95f * static_cast<float>(width) / (unitsW * ux), 0.95f * static_cast<float>(height) / (unitsH * uy)});
    // The form takes at most 95% of the window each way and is not enlarged. For 638 pixels in a
    // window 320 wide the factor is about 0.48.
    ux *= fit, uy *= fit;
    DialogLayout l;
    l.scale = fit;
    const float left = (static_cast<float>(width) - unitsW * ux) / 2,
                top = (static_cast<float>(height) - unitsH * uy) / 2;
    // Converts a control from units to window pixels, below the title strip and, when asked,
    // further down by the prompt's extra height.
    auto at = [&](Unit u, bool below) {
        const float y = TITLE_UNITS + u.y + (below ? extra : 0);
        return DialogRect{left + u.x * ux, top + y * uy, left + (u.x + u.w) * ux, top + (y + u.h) * uy};
    };
    l.panel = {left, top, left + unitsW * ux, top + unitsH * uy};
    l.title = {left, top, left + unitsW * ux, top + TITLE_UNITS * uy};
    l.prompt = at({d.prompt.x, d.prompt.y, d.prompt.w, d.prompt.h + extra}, false);
    const float promptBottom = d.prompt.y + d.prompt.h;
    l.editCount = d.editCount;
    for (int32_t i = 0; i < d.editCount; ++i) {
        // Only controls that start at or below the designed end of the prompt move down with it.
        // The input field at 27 does, as its prompt ends at 24.
        l.edits[i] = at(d.edits[i], d.edits[i].y >= promptBottom);
        l.labels[i] = at(d.labels[i], d.labels[i].y >= promptBottom);
    }
    l.buttonCount = d.buttonCount;
    for (int32_t i = 0; i < d.buttonCount; ++i) l.buttons[i] = at(d.buttons[i], true);
    return l;
}

// Draws the form over the frame with a view of its own, then gives back the state it saved at the
// start.
void DialogForm_Draw(const DialogForm& form, int32_t width, int32_t height) {
    const DialogLayout l = DialogForm_Layout(form, width, height);
    // The drawing state of the frame, given back at the end.
    const int32_t colour = Draw_GetColour(), font = Text_GetFont(), ha = Text_GetHAlign(), va = Text_GetVAlign();
    const float alpha = Draw_GetAlpha();
    const ViewPort port = GR_D3D_GetViewPort();
    const ViewArea area = GR_D3D_GetViewArea();
    float world[16], identity[16];
    GR_D3D_GetMatrix(MATRIX_WORLD, world);
    Matrix_Identity(identity);
    // What the frame has batched so far must be drawn under its own view and matrix, before these
    // change.
    GraphicsFlush();
    // View port and view area both equal the window, so layout coordinates can be used directly as
    // drawing coordinates.
    GR_D3D_SetViewPort(0, 0, width, height);
    GR_D3D_SetViewArea(0, 0, static_cast<float>(width), static_cast<float>(height), 0);
    GR_D3D_SetMatrix(MATRIX_WORLD, identity);
    Text_SetFont(-1);
    Draw_SetAlpha(1);

    auto box = [](const DialogRect& r, int32_t c, bool outline = false) {
        Draw_SetColour(c);
        // The far edges are pulled in by one pixel: a box from 10 to 20 is drawn from 10 to 19.
        Draw_Rectangle(r.x0, r.y0, r.x1 - 1, r.y1 - 1, outline);
    };
    // The wrap width is divided by the scale because text wraps at its unscaled size: 300 pixels
    // at scale 0.5 wrap at 600. A width of 0 or less means no wrapping.
    auto text = [&l](float x, float y, const std::string& s, float maxWidth) {
        Text_DrawTransformed(x, y, s.c_str(), -1, maxWidth > 0 ? static_cast<int32_t>(maxWidth / l.scale) : -1, l.scale,
                             l.scale, 0);
    };
    // Later boxes cover earlier ones, so the order runs from the backdrop through the panel and
    // its outline to the title.
    box({0, 0, static_cast<float>(width), static_cast<float>(height)}, FORM_BACKDROP);
    box(l.panel, FORM_PANEL);
    box(l.panel, 0x808080, true);
    box(l.title, FORM_TITLE);
    const float pad = 4 * l.scale;
    Text_SetHAlign(0);
    Text_SetVAlign(1);
    Draw_SetColour(0xFFFFFF);
    text(l.title.x0 + pad, (l.title.y0 + l.title.y1) / 2, Literal(form.kind == FORM_LOGIN ? "Login" : form.caption),
         l.title.x1 - l.title.x0 - 2 * pad);

    Draw_SetColour(0);
    if (form.kind != FORM_LOGIN) {
        const bool centred = form.kind == FORM_QUESTION;
        Text_SetHAlign(centred ? 1 : 0);
        Text_SetVAlign(0);
        const float w = l.prompt.x1 - l.prompt.x0;
        // Centred text is placed by its middle, so a question passes the prompt's centre and the
        // other kinds its left edge.
        text(centred ? (l.prompt.x0 + l.prompt.x1) / 2 : l.prompt.x0, l.prompt.y0, Multiline(form.prompt), w);
    }
    Text_SetHAlign(0);
    Text_SetVAlign(1);
    for (int32_t e = 0; e < l.editCount; ++e) {
        const DialogRect& r = l.edits[e];
        if (form.kind == FORM_LOGIN) {
            Draw_SetColour(0);
            text(l.labels[e].x0, (l.labels[e].y0 + l.labels[e].y1) / 2, LOGIN_LABELS[e], 0);
        }
        box(r, FORM_EDIT);
        box(r, form.focus == e ? FORM_TITLE : 0x808080, true);
        // The caret stays in sight: characters before it drop off the left as
        // the text grows past the field.
        const std::string shown = DialogForm_Shown(form, e);
        const DialogField& f = form.fields[e];
        // Converts the caret to an offset in the shown text. In a password "aéb" with the caret
        // before the "b", byte 3 becomes asterisk 2.
        size_t caret = form.kind == FORM_LOGIN && e == 1 ? Characters(f.text.substr(0, f.caret)) : f.caret;
        const float room = r.x1 - r.x0 - 2 * pad;
        // A text's width is the sum of its characters' advances: each is
        // measured once, and any run's width is a difference of two sums.
        std::vector<float> before(shown.size() + 1, 0.0f);  // by byte offset of a character's start
        // Only offsets where a character starts, and the text's end, get a sum; others stay 0. The
        // width helper below must therefore be given character boundaries.
        for (size_t i = 0; i < shown.size();) {
            const size_t next = Next(shown, i);
            const float advance =
                static_cast<float>(Text_StringWidth(Literal(shown.substr(i, next - i)).c_str(), -1, -1));
            before[next] = before[i] + advance * l.scale;
            i = next;
        }
        auto width = [&before](size_t from, size_t to) { return before[to] - before[from]; };
        // The start moves right until the caret fits, then the end moves left until the rest does.
        // Eight characters of 10 pixels in a room of 50, with the caret at the end, show the last
        // five.
        size_t start = 0;
        while (start < caret && width(start, caret) > room) start = Next(shown, start);
        size_t end = shown.size();
        while (end > caret && width(start, end) > room) end = Previous(shown, end);
        const float y = (r.y0 + r.y1) / 2;
        Draw_SetColour(0);
        text(r.x0 + pad, y, Literal(shown.substr(start, end - start)), 0);
        if (form.focus == e) {
            // Measured from the first visible character, so the line stands where the caret's
            // character is drawn.
            const float cx = r.x0 + pad + width(start, caret);
            Draw_Line(cx, r.y0 + 2 * l.scale, cx, r.y1 - 2 * l.scale);
        }
    }
    Text_SetHAlign(1);
    for (int32_t b = 0; b < l.buttonCount; ++b) {
        const DialogRect& r = l.buttons[b];
        Draw_SetColour(0xD8D8D8);
        Draw_Button(r.x0, r.y0, r.x1, r.y1, true);
        if (b == 0) box(r, 0, true);  // the default button
        Draw_SetColour(0);
        text((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2, ButtonLabel(form.kind, b), 0);
    }
    // The form's own batch has to be drawn before the frame's view port and matrix return, or it
    // would appear under those.
    GraphicsFlush();
    Text_SetFont(font);
    Text_SetHAlign(ha);
    Text_SetVAlign(va);
    Draw_SetColour(colour);
    Draw_SetAlpha(alpha);
    GR_D3D_SetViewPort(port.x, port.y, port.width, port.height);
    GR_D3D_SetViewArea(area.x, area.y, area.width, area.height, area.angle);
    GR_D3D_SetMatrix(MATRIX_WORLD, world);
}
