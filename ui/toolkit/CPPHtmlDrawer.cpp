#include "ui/toolkit/CPPHtmlDrawer.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QLocale>
#include <QUrl>

#include <algorithm>

#include "platform/DiagnosticLog.h"
#include "platform/paint/Dc.h"
#include "platform/paint/SysColor.h"
#include "platform/paint/TextMeasurer.h"
#include "ui/toolkit/StringTable.h"

namespace {

using ML = MarkupLanguage;
using Tag = MarkupLanguage::Tag;

int CountSpaces(const QString& text) { return static_cast<int>(text.count(u' ')); }

QString TrimmedEnd(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && text[end - 1].isSpace()) --end;
    return text.left(end);
}

}  // namespace

CPPHtmlDrawer::CPPHtmlDrawer()
    : disabledColour_(GetSysColor(COLOR_BTNSHADOW)) {
    const int grey = static_cast<int>(ML::MulDiv(255, 100 - std::min(shadowDarkness_, 100), 100));
    shadowColour_ = RGB(grey, grey, grey);
}

CPPHtmlDrawer::~CPPHtmlDrawer() = default;

void CPPHtmlDrawer::RegisterImage(int64_t key, const QImage& image) { images_[key] = image; }
void CPPHtmlDrawer::RegisterIcon(int64_t key, const Icon& icon) { icons_[key] = icon; }

CPPHtmlDrawer::FontEntry& CPPHtmlDrawer::FontFor(const LogFont& font) {
    // Widths belong to the measurer they came from; hostile text with endless fonts starts over.
    constexpr size_t kMaxFonts = 256;
    const TextMeasurer* measurer = &dc_->TextMeasurerInUse();
    if (measurer != fontsMeasurer_ || fonts_.size() >= kMaxFonts) {
        fonts_.clear();
        fontsMeasurer_ = measurer;
    }
    for (const auto& entry : fonts_)
        if (entry->font == font) return *entry;
    auto entry = std::make_unique<FontEntry>();
    entry->font = font;
    entry->converted = LogFontToQFont(font);
    entry->metrics = measurer->Metrics(entry->converted);
    fonts_.push_back(std::move(entry));
    return *fonts_.back();
}

void CPPHtmlDrawer::Justify(int extra, int count) {
    dc_->SetTextJustification(extra, count);
    justifying_ = count > 0 && extra != 0;
}

MarkupLanguage::Context CPPHtmlDrawer::ValueContext() const {
    return MarkupLanguage::Context{dc_, enabled_, disabledColour_};
}

QString CPPHtmlDrawer::EscapeMarkup(const QString& text) {
    QString escaped = text;
    escaped.replace(u'<', QStringLiteral("<<"));
    return escaped;
}

// --- passes

Size CPPHtmlDrawer::MeasureMarkup(Dc& dc, const QString& markup) {
    dc_ = &dc;
    Justify(0, 0);
    for (const auto& entry : fonts_) entry->widths.clear();
    prepared_ = language_.Prepare(markup, lineBreaksAsTags_);
    lines_.clear();
    animations_.clear();
    tables_.clear();
    links_.clear();
    if (prepared_.isEmpty()) return Size{};
    mode_ = Mode::Measuring;
    Size size = BodyLayout(Rect(0, 0, maxWidth_, 0));
    if (size.cx == 0 && size.cy == 0) prepared_.clear();
    if (maxWidth_ != 0 && maxWidth_ < size.cx) size.cx = maxWidth_;
    dc_ = nullptr;
    // Negative spacing or picture sizes in the text never make the size negative.
    return Size{std::max(size.cx, 0) + 1, std::max(size.cy, 0) + 1};
}

void CPPHtmlDrawer::PaintMarkup(Dc& dc, const Rect& rect) {
    if (prepared_.isEmpty()) return;
    dc_ = &dc;
    mode_ = Mode::Drawing;
    BodyLayout(rect);
    dc_ = nullptr;
}

Size CPPHtmlDrawer::BodyLayout(const Rect& rect) {
    Dc& dc = *dc_;
    links_.clear();
    if (mode_ == Mode::Measuring) {
        lines_.clear();
        animations_.clear();
    }
    stopped_ = false;
    lineCounter_ = 0;
    tableCounter_ = anchorCounter_ = animationCounter_ = -1;
    tableDepth_ = 0;
    styleStack_.clear();
    style_.ResetToDefault();
    ApplyRule(QStringLiteral("body"), style_);

    const LogFont previousFont = dc.GetFont();
    const int previousMode = dc.GetBkMode();
    const COLORREF previousText = dc.GetTextColor();
    const COLORREF previousBackground = dc.GetBkColor();
    PutStyleIntoEffect();

    Rect area = rect;
    Size total;
    qsizetype pos = 0;
    while (pos < prepared_.size() && !stopped_) {
        qsizetype table = pos;
        const bool found = ML::FindTag(prepared_, QStringLiteral("table"), table);
        Size part;
        if (table > pos) {
            part = RunLayout(prepared_.mid(pos, table - pos), area);
            total.cx = std::max(total.cx, part.cx);
            total.cy = ML::ClampCoordinate(int64_t(total.cy) + part.cy);
            if (mode_ == Mode::Drawing) area.top = ML::ClampCoordinate(int64_t(area.top) + part.cy);
        }
        if (!found) break;
        const qsizetype end = TableEnd(prepared_, table);
        part = TableLayoutPass(prepared_.mid(table, end - table), area);
        total.cx = std::max(total.cx, part.cx);
        total.cy = ML::ClampCoordinate(int64_t(total.cy) + part.cy);
        if (mode_ == Mode::Drawing) area.top = ML::ClampCoordinate(int64_t(area.top) + part.cy);
        pos = end;
    }

    dc.SetBkMode(previousMode);
    dc.SetBkColor(previousBackground);
    dc.SetTextColor(previousText);
    dc.SelectFont(previousFont);
    Justify(0, 0);
    font_ = nullptr;
    styleStack_.clear();
    return total;
}

// --- styles

void CPPHtmlDrawer::ApplyRule(const QString& selector, MarkupStyle& style) const {
    styleSheet_.Apply(selector, style, language_, ValueContext());
}

void CPPHtmlDrawer::PutStyleIntoEffect() {
    font_ = &FontFor(style_.Font());
    style_.PutIntoEffect(*dc_, font_->converted);
    metrics_ = font_->metrics;
}

bool CPPHtmlDrawer::PushStyle() {
    styleStack_.push_back(style_);
    return true;
}

bool CPPHtmlDrawer::PopStyle() {
    bool popped = false;
    if (!styleStack_.empty() && styleStack_.back().name == style_.name) {
        style_ = std::move(styleStack_.back());
        styleStack_.pop_back();
        popped = true;
    }
    style_.name.clear();
    return popped;
}

void CPPHtmlDrawer::OpenStyleTag(Tag kind, const QString& attributes) {
    switch (kind) {
        case Tag::Bold: style_.weight = std::min(style_.weight * 2, 900); break;
        case Tag::Italic: style_.italic = !style_.italic; break;
        case Tag::Underline: style_.underline = !style_.underline; break;
        case Tag::StrikeOut: style_.strikeOut = !style_.strikeOut; break;
        case Tag::Font: OpenFontTag(attributes); break;
        case Tag::Left: style_.horizontalAlignment = 0; break;
        case Tag::Center: style_.horizontalAlignment = 1; break;
        case Tag::Right: style_.horizontalAlignment = 2; break;
        case Tag::Justify: style_.horizontalAlignment = 3; break;
        case Tag::Baseline: style_.verticalAlignment = 3; break;
        case Tag::Top: style_.verticalAlignment = 0; break;
        case Tag::VCenter: style_.verticalAlignment = 1; break;
        case Tag::Bottom: style_.verticalAlignment = 2; break;
        case Tag::SheetRule: ApplyRule(style_.name, style_); break;
        case Tag::Span: {
            qsizetype pos = 0;
            QString name, value;
            while (ML::ReadAttribute(attributes, pos, name, value))
                if (name == u"class") ApplyRule(u'.' + value, style_);
            break;
        }
        case Tag::Link: OpenLinkTag(attributes); break;
        default: break;
    }
}

void CPPHtmlDrawer::OpenFontTag(const QString& attributes) {
    const ML::Context context = ValueContext();
    qsizetype pos = 0;
    QString name, value;
    while (ML::ReadAttribute(attributes, pos, name, value)) {
        if (name == u"face") {
            style_.fontFamily = value;
        } else if (name == u"size") {
            style_.fontSize = ML::ClampFontSize(ML::ReadLength(value, style_.fontSize, true, context));
        } else if (name == u"color") {
            style_.textColour = language_.ReadEnabledColour(value, style_.textColour, context);
        } else if (name == u"style") {
            bool on = true;
            for (QChar c : value) {
                switch (c.unicode()) {
                    case u'-': on = false; continue;
                    case u'+': on = true; continue;
                    case u'b': style_.weight = on ? 700 : 400; break;
                    case u'i': style_.italic = on; break;
                    case u'u': style_.underline = on; break;
                    case u's': style_.strikeOut = on; break;
                    case u'o': style_.overline = on; break;
                    default: continue;
                }
                on = true;
            }
        } else if (name == u"weight") {
            style_.weight = ML::ReadWeight(value);
        } else if (name == u"bkgnd") {
            if (!enabled_ || value.isEmpty() || value == u"transparent") {
                style_.backgroundMode = 1;
            } else {
                style_.backgroundMode = 2;
                style_.backgroundColour = language_.ReadColour(value, style_.backgroundColour, context);
            }
        }
    }
}

void CPPHtmlDrawer::OpenLinkTag(const QString& attributes) {
    style_.linkKind = 2;
    style_.linkTarget.clear();
    qsizetype pos = 0;
    QString name, value;
    while (ML::ReadAttribute(attributes, pos, name, value)) {
        if (name == u"href") {
            style_.linkKind = 1;
            style_.linkTarget = value;
        } else if (name == u"msg") {
            style_.linkKind = 2;
            style_.linkTarget = value;
        }
    }
    ++anchorCounter_;
    ApplyRule(anchorCounter_ == hotLink_ ? QStringLiteral("a:hover") : QStringLiteral("a:link"), style_);
}

// --- runs

Size CPPHtmlDrawer::RunLayout(const QString& segment, const Rect& rect) {
    run_ = RunState{};
    run_.imageColour = enabled_ ? shadowColour_ : disabledColour_;
    run_.rect = rect;
    run_.width = rect.right - rect.left;
    run_.x = rect.left;
    run_.y = rect.top;
    const int firstLine = lineCounter_;
    StartRunLine(run_.x);

    // The segment is read between a "body" tag and its closing tag, each handled on its
    // own, so that a "<" at the segment's end cannot take the closing tag into the text.
    HandleTag(QStringLiteral("body"));
    qsizetype pos = 0;
    QString textRun, tag;
    while (pos < segment.size() && !stopped_) {
        ML::ReadToken(segment, pos, textRun, tag);
        if (!textRun.isEmpty()) Text(textRun);
        if (!tag.isEmpty() && !stopped_) HandleTag(tag);
    }
    if (!stopped_) HandleTag(QStringLiteral("/body"));
    if (run_.x != run_.lineStartX && !stopped_) EndLine(0, 1);
    Justify(0, 0);
    const int height = run_.y - rect.top;
    const int lastLine = std::min<int>(lineCounter_, static_cast<int>(lines_.size()));
    for (int i = firstLine; i < lastLine; ++i) {
        const LineRecord& record = lines_[static_cast<size_t>(i)];
        if (record.percent != 0)
            run_.maxWidth = std::max<int64_t>(run_.maxWidth, record.width + ML::MulDiv(record.percent, run_.maxWidth, 100));
    }
    return Size{run_.maxWidth, height};
}

void CPPHtmlDrawer::HandleTag(const QString& tagText) {
    QString name, attributes;
    ML::SplitTag(tagText, name, attributes);
    if (name.isEmpty()) return;
    bool closing = false;
    const ML::TagEntry entry = language_.LookUpTag(name, closing);
    style_.name = entry.styleName;
    if (entry.kind == Tag::None) return;
    if (!entry.styleName.isEmpty()) {
        if (closing) {
            if (!PopStyle()) return;
        } else {
            PushStyle();
            OpenStyleTag(entry.kind, attributes);
        }
        PutStyleIntoEffect();
        return;
    }
    switch (entry.kind) {
        case Tag::LineBreak: LineBreak(attributes); break;
        case Tag::Tab: TabStop(attributes); break;
        case Tag::Rule: HorizontalRule(attributes); break;
        case Tag::String: StringText(attributes); break;
        case Tag::Bitmap: Bitmap(attributes); break;
        case Tag::Icon: IconImage(attributes); break;
        case Tag::ImageStrip: ImageStrip(attributes); break;
        default: break;
    }
}

Size CPPHtmlDrawer::Extent(const QString& text) {
    if (justifying_ || !font_) return dc_->GetTextExtent(text);
    auto found = font_->widths.constFind(text);
    if (found == font_->widths.constEnd())
        found = font_->widths.insert(text, fontsMeasurer_->Width(font_->converted, text));
    return Size{found.value(), font_->metrics.height};
}

QString CPPHtmlDrawer::Transformed(const QString& s) const {
    switch (style_.textTransform) {
        case 1: return QLocale().toUpper(s);
        case 2: return QLocale().toLower(s);
        case 3: {
            QString text = QLocale().toLower(s);
            for (qsizetype i = 0; i < text.size(); ++i)
                if (text[i] >= u'a' && text[i] <= u'z' && (i == 0 || text[i - 1] == u' '))
                    text[i] = QChar(text[i].unicode() - 32);
            return text;
        }
        default: return s;
    }
}

void CPPHtmlDrawer::Text(QString s) {
    Dc& dc = *dc_;
    s = Transformed(s);
    while (!s.isEmpty() && !stopped_) {
        Justify(0, 0);
        Size extent = Extent(s);
        int cx = extent.cx;
        const int top = PlaceText(extent.cy);
        QString fragment = s;
        const int available = run_.rect.right - run_.x;
        if (maxWidth_ != 0 && int64_t(available) - cx < 0 && run_.width != 0) {
            // The breaking hands back the fragment's width; the space the line had stays
            // what justification spreads.
            int fits = available;
            BreakWord(s, fragment, run_.width, fits);
            cx = fits;
        } else {
            s.clear();
        }
        if (mode_ == Mode::Measuring) {
            line_.alignment = style_.horizontalAlignment;
            line_.spaces += CountSpaces(fragment);
        } else if (cx != 0) {
            if (run_.remainingWidth == cx && fragment.endsWith(u' ')) {
                const QString shortened = TrimmedEnd(fragment);
                run_.remainingSpaces = CountSpaces(shortened);
                run_.remainingWidth -= cx - Extent(shortened).cx;
                fragment = shortened;
            }
            if (line_.alignment == 3 && line_.wrapped)
                Justify(available - run_.remainingWidth, run_.remainingSpaces);
            run_.remainingWidth -= cx;
            extent = Extent(fragment);
            cx = extent.cx;
            AddLinkArea(run_.x, top, run_.x + cx, top + extent.cy);
            dc.TextOut(run_.x, top, fragment);
            run_.remainingSpaces -= CountSpaces(fragment);
            if (style_.overline)
                drawManager_.PaintLine(dc, run_.x, top, run_.x + cx, top, style_.textColour, CPPDrawManager::PEN_SOLID,
                                       style_.weight >= 700 ? 2 : 1);
        }
        run_.x = ML::ClampCoordinate(int64_t(run_.x) + cx);
        if (!s.isEmpty()) EndLine(1, 1);
    }
}

bool CPPHtmlDrawer::BreakWord(QString& s, QString& fragment, int runWidth, int& available) {
    static const QString kBreaks = QStringLiteral(" -.,!:;)}]?");
    const qsizetype length = s.size();
    qsizetype last = 0;
    qsizetype pos = 0;
    int64_t width = 0;
    bool found = true;
    while (width <= available && found) {
        last = pos;
        pos = pos + 1;
        qsizetype next = pos;
        while (next < length && !kBreaks.contains(s[next])) ++next;
        found = next < length;
        pos = std::min(next, length);
        width = Extent(s.left(pos)).cx;
    }
    if (last > 0) {
        fragment = TrimmedEnd(s.left(last + 1));
        qsizetype rest = last + 1;
        while (rest < length && s[rest].isSpace()) ++rest;
        s = s.mid(rest);
        available = Extent(fragment).cx;
        return true;
    }
    if (available == runWidth) {
        qsizetype i = 1;
        for (; i < length; ++i)
            if (Extent(s.left(i + 1)).cx > available) break;
        fragment = s.left(i);
        s = s.mid(i);
        available = Extent(fragment).cx;
        return true;
    }
    fragment.clear();
    available = 0;
    return false;
}

int CPPHtmlDrawer::PlaceText(int cy) {
    if (mode_ == Mode::Measuring) {
        line_.descent = std::max(line_.descent, cy - metrics_.ascent);
        line_.height = std::max(line_.height, metrics_.ascent);
        return run_.y;
    }
    const int h = line_.height;
    switch (style_.verticalAlignment) {
        case 1: return run_.y + (h - metrics_.height) / 2;
        case 2: return run_.y + h - metrics_.ascent;
        case 3: return run_.y + h - line_.descent - metrics_.ascent;
        default: return run_.y;
    }
}

int CPPHtmlDrawer::PlaceBox(int boxHeight) {
    if (mode_ == Mode::Measuring) {
        line_.height = std::max(line_.height, boxHeight);
        return run_.y;
    }
    const int h = line_.height;
    switch (style_.verticalAlignment) {
        case 1: return run_.y + (h - boxHeight) / 2;
        case 2: return run_.y + h - boxHeight;
        case 3: return run_.y + h - line_.descent - boxHeight;
        default: return run_.y;
    }
}

int CPPHtmlDrawer::BeginLine(int x) {
    if (mode_ == Mode::Measuring) {
        const int wrapped = line_.wrapped;
        line_ = LineRecord{};
        line_.alignment = style_.horizontalAlignment;
        line_.wrapped = wrapped;
        lines_.push_back(line_);
        return x;
    }
    if (lineCounter_ < 0 || static_cast<size_t>(lineCounter_) >= lines_.size()) {
        // More lines than the measuring pass recorded: the rest is not drawn.
        stopped_ = true;
        return x;
    }
    line_ = lines_[static_cast<size_t>(lineCounter_)];
    if (line_.percent != 0)
        line_.width = ML::ClampCoordinate(line_.width + ML::MulDiv(run_.width, line_.percent, 100));
    if (line_.alignment == 3 && line_.wrapped) Justify(run_.width - line_.width, line_.spaces);
    else Justify(0, 0);
    switch (line_.alignment) {
        case 1: return run_.rect.left + (run_.width - line_.width) / 2;
        case 2: return run_.rect.left + run_.width - line_.width;
        default: return x;
    }
}

void CPPHtmlDrawer::StartRunLine(int x) {
    run_.x = BeginLine(x);
    run_.lineStartX = run_.x;
    run_.remainingWidth = line_.width;
    run_.remainingSpaces = line_.spaces;
}

void CPPHtmlDrawer::EndLine(int wrapped, int64_t count) {
    line_.wrapped = wrapped;
    if (count <= 0) count = 1;
    if (mode_ == Mode::Measuring) {
        if (line_.height == 0) line_.height = metrics_.height;
        run_.maxWidth = std::max(run_.maxWidth, run_.x - run_.rect.left);
        line_.width = run_.x - run_.rect.left;
        line_.height += line_.descent;
        if (static_cast<size_t>(lineCounter_) < lines_.size()) lines_[static_cast<size_t>(lineCounter_)] = line_;
        else lines_.push_back(line_);
    }
    ++lineCounter_;
    run_.y = ML::ClampCoordinate(int64_t(run_.y) + count * line_.height);
    StartRunLine(run_.rect.left);
}

int64_t CPPHtmlDrawer::RepeatCount(const QString& attributes, const ML::Context& context) {
    if (attributes.isEmpty()) return 1;
    return ML::ClampCount(ML::ReadLength(attributes.mid(1), 1, false, context));
}

void CPPHtmlDrawer::LineBreak(const QString& attributes) {
    const int64_t count = RepeatCount(attributes, ValueContext());
    EndLine(0, count);
}

void CPPHtmlDrawer::TabStop(const QString& attributes) {
    int64_t count = RepeatCount(attributes, ValueContext());
    const int64_t r = (int64_t(run_.x) - run_.rect.left) % tabSize_;
    int64_t x = run_.x;
    if (r != 0) {
        x += tabSize_ - r;
        --count;
    }
    x += count * tabSize_;
    // A count of 0 after a partial stop goes back one stop, never left of the left edge.
    run_.x = static_cast<int>(std::clamp<int64_t>(x, std::min(run_.rect.left, run_.x), ML::kMaxCoordinate));
}

void CPPHtmlDrawer::HorizontalRule(const QString& attributes) {
    const ML::Context context = ValueContext();
    MarkupStyle ruleStyle = style_;
    ApplyRule(QStringLiteral("hr"), ruleStyle);
    COLORREF colour = ruleStyle.textColour;
    int64_t width = 100;
    bool percent = true;
    int size = 1;
    qsizetype pos = 0;
    QString name, value;
    while (ML::ReadAttribute(attributes, pos, name, value)) {
        if (name == u"width") {
            percent = value.endsWith(u'%');
            width = ML::ClampPixels(ML::ReadLength(value, 100, false, context));
        } else if (name == u"size") {
            size = ML::ClampPixels(ML::ReadLength(value, size, false, context));
        } else if (name == u"color") {
            colour = language_.ReadEnabledColour(value, colour, context);
        }
    }
    if (percent) {
        if (mode_ == Mode::Measuring) {
            line_.percent = ML::ClampCoordinate(int64_t(line_.percent) + width);
            width = 1;
        } else {
            width = ML::MulDiv(run_.width, width, 100);
        }
    }
    if (mode_ == Mode::Measuring) {
        line_.height = std::max(line_.height, size + 8);
        line_.alignment = style_.horizontalAlignment;
    } else {
        const int middle = run_.y + line_.height / 2;
        drawManager_.PaintLine(*dc_, run_.x, middle, ML::ClampCoordinate(int64_t(run_.x) + width), middle, colour,
                               CPPDrawManager::PEN_SOLID, size);
    }
    run_.x = ML::ClampCoordinate(int64_t(run_.x) + width);
}

void CPPHtmlDrawer::StringText(const QString& attributes) {
    const ML::Context context = ValueContext();
    int64_t idres = 0;
    qsizetype pos = 0;
    QString name, value;
    while (ML::ReadAttribute(attributes, pos, name, value))
        if (name == u"idres") idres = ML::ReadLength(value, 0, false, context);
    // "iddll" and "srcdll" would name a library's string: markup never loads a library.
    if (idres == 0) return;
    const QString text = StringTable::Get(idres);
    if (text.isEmpty()) return;
    const Size extent = Extent(text);
    const int top = PlaceText(extent.cy);
    if (mode_ == Mode::Measuring) {
        line_.alignment = style_.horizontalAlignment;
    } else {
        AddLinkArea(run_.x, top, run_.x + extent.cx, top + extent.cy);
        dc_->TextOut(run_.x, top, text);
    }
    run_.x = ML::ClampCoordinate(int64_t(run_.x) + extent.cx);
}

// --- links

void CPPHtmlDrawer::AddLinkArea(int left, int top, int right, int bottom) {
    if (mode_ != Mode::Drawing || style_.linkKind == 0) return;
    links_.push_back(LinkArea{Rect(left, top, right, bottom), style_.linkKind, anchorCounter_, style_.linkTarget});
}

const CPPHtmlDrawer::LinkArea* CPPHtmlDrawer::HitTest(Point point) const {
    for (const LinkArea& area : links_)
        if (area.box.left <= point.x && point.x <= area.box.right && area.box.top <= point.y &&
            point.y <= area.box.bottom)
            return &area;
    return nullptr;
}

void CPPHtmlDrawer::SetHoverNotify(WindowHandle window, MessageId message, LParam parameter) {
    hoverWindow_ = window;
    hoverMessage_ = window ? message : 0;
    hoverParameter_ = window ? parameter : 0;
}

void CPPHtmlDrawer::NotifyHover() {
    if (hoverWindow_ && hoverMessage_)
        sendMessage(hoverWindow_, hoverMessage_, static_cast<WParam>(static_cast<intptr_t>(hotLink_)), hoverParameter_);
}

bool CPPHtmlDrawer::CursorAt(Point point) {
    const LinkArea* hit = HitTest(point);
    if (!hit) {
        if (hotLink_ != kNoHotLink) {
            hotLink_ = kNoHotLink;
            NotifyHover();
        }
        return false;
    }
    // The notification's handler may repaint, which rebuilds the link list: keep a copy.
    const LinkArea area = *hit;
    if (area.anchor != hotLink_) {
        hotLink_ = area.anchor;
        NotifyHover();
    }
    return !area.target.isEmpty();
}

void CPPHtmlDrawer::ClickAt(Point point) {
    const LinkArea* hit = HitTest(point);
    if (!hit || hit->target.isEmpty() || hit->kind != 1) return;
    const QString target = hit->target;
    OpenTarget(target);
}

bool CPPHtmlDrawer::OpenTarget(const QString& target) {
    const QUrl url(target, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    bool allowed = false;
    if (url.isValid() && (scheme == u"http" || scheme == u"https")) allowed = !url.host().isEmpty();
    else if (url.isValid() && scheme == u"file") allowed = QFileInfo(url.toLocalFile()).isDir();
    if (!allowed) {
        platform::LogLine(0, "markup link not opened (not a web address or a folder): %s\n",
                          target.left(200).toUtf8().constData());
        return false;
    }
    return QDesktopServices::openUrl(url);
}
