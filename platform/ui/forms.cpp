/*
 * Keeps the state of forms and their controls and reports each change through Changed to the
 * current backend, but only while the form is loaded. Events go through RaiseEvent: the outermost
 * one is counted as a new command and passed to RunCommand, and those it raises run directly
 * inside it. While a command button's command runs, other outer button clicks are refused, except
 * during a modal Show. Loaded forms are listed in a registry. A form's first Load saves its state
 * and its controls' state as the design, and each later Load restores it.
 */
#include "forms.h"

#include <algorithm>
#include <array>
#include <utility>

#include "backend.h"
#include "platform/text/text_case.h"
#include "ui.h"

namespace ui {

namespace {

// Nesting depth of events being raised; zero means no command is running.
int& event_depth() {
    static int depth = 0;
    return depth;
}

// Number of live CommandClicksRefused scopes; while it is positive, outer clicks on command
// buttons are dropped.
int& refused_clicks() {
    static int n = 0;
    return n;
}

// Raised once per outermost event, so two reads differ whenever a new command started between
// them.
unsigned long& command_serial() {
    static unsigned long serial = 0;
    return serial;
}

// Never destroyed, for the same reason as the backend slot.
std::vector<Form*>& registry() {
    static auto* forms = new std::vector<Form*>();
    return *forms;
}

// Compares the whole name against six names, ignoring ASCII case: "courier new" matches, but
// "Courier New Bold" does not.
bool is_fixed_pitch_font(const std::string& name) {
    static const std::array<const char*, 6> names = {"Courier New", "Courier",   "Lucida Console",
                                                     "Consolas",    "Monospace", "Fixedsys"};
    return std::any_of(names.begin(), names.end(), [&](const char* n) { return text::ascii_iequal(name, n); });
}

// Keeps a caret inside the text: position 10 on "abc" becomes 3, and -1 becomes 0.
int clamp_caret(int pos, const std::string& text) {
    return std::clamp(pos, 0, static_cast<int>(text.size()));
}

}  // namespace

// Events.

void RaiseEvent(const std::function<void()>& handler) {
    // An empty handler raises nothing and leaves the serial unchanged.
    if (!handler) return;
    // Nested: runs at once as part of the running command.
    if (event_depth() > 0) {
        handler();
        return;
    }
    // The depth is raised before the handler runs, so every event it raises takes the nested
    // branch.
    ++event_depth();
    ++command_serial();
    RunCommand(handler);
    --event_depth();
}

bool InEvent() {
    return event_depth() > 0;
}

unsigned long CommandSerial() {
    return command_serial();
}

// Zeroing the depth makes events raised in this scope start their own commands, as the user's
// events do; the destructor puts the saved depth back.
UserEventScope::UserEventScope() : saved_depth_(event_depth()) {
    event_depth() = 0;
}
UserEventScope::~UserEventScope() {
    event_depth() = saved_depth_;
}

CommandClicksRefused::CommandClicksRefused() {
    ++refused_clicks();
}
CommandClicksRefused::~CommandClicksRefused() {
    --refused_clicks();
}
bool CommandClicksRefused::Active() {
    return refused_clicks() > 0;
}

Where In(Frame& frame) {
    // Tab -1 means the control sits in the frame without a tab.
    return Where{&frame, -1};
}
Where OnTab(TabStrip& strip, int tab) {
    return Where{&strip, tab};
}

// Control.

void Control::Changed(Prop p) {
    // Before the form is loaded, a change only alters the state that Load saves or restores.
    if (form_ && form_->Loaded()) CurrentBackend().ControlChanged(*this, p);
}

void Control::SetLeft(int twips) {
    Move(twips, c_.top, c_.width, c_.height);
}
void Control::SetTop(int twips) {
    Move(c_.left, twips, c_.width, c_.height);
}
void Control::SetWidth(int twips) {
    Move(c_.left, c_.top, twips, c_.height);
}
void Control::SetHeight(int twips) {
    Move(c_.left, c_.top, c_.width, twips);
}

// A negative size becomes 0, and an unchanged geometry sends no notice.
void Control::Move(int left, int top, int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (left == c_.left && top == c_.top && width == c_.width && height == c_.height) return;
    c_.left = left;
    c_.top = top;
    c_.width = width;
    c_.height = height;
    Changed(Prop::Geometry);
}

void Control::SetVisible(bool visible) {
    if (visible == c_.visible) return;
    c_.visible = visible;
    // A hidden control gives up the form's focus.
    if (!visible && form_ && form_->active_ == this) form_->active_ = nullptr;
    Changed(Prop::Visible);
}

void Control::SetEnabled(bool enabled) {
    if (enabled == c_.enabled) return;
    c_.enabled = enabled;
    if (!enabled && form_ && form_->active_ == this) form_->active_ = nullptr;
    Changed(Prop::Enabled);
}

void Control::SetToolTipText(const std::string& text) {
    if (text == c_.tooltip) return;
    c_.tooltip = text;
    Changed(Prop::ToolTip);
}

// Always notifies, and fixed pitch is recomputed from the name, undoing an earlier SetFixedPitch.
void Control::SetFontName(const std::string& name) {
    c_.font_name = name;
    c_.fixed_pitch = is_fixed_pitch_font(name);
    Changed(Prop::Font);
}

void Control::SetFixedPitch(bool fixed) {
    if (fixed == c_.fixed_pitch) return;
    c_.fixed_pitch = fixed;
    Changed(Prop::Font);
}

void Control::SetFocus() {
    // Ignored unless the form is loaded and the control is visible and enabled.
    if (!form_ || !form_->Loaded() || !c_.visible || !c_.enabled) return;
    switch (Kind()) {
        case ControlKind::Label:
        case ControlKind::Frame:
            return;  // they cannot hold the focus
        default:
            break;
    }
    form_->active_ = this;
    CurrentBackend().FocusChanged(*this);
}

bool Control::HasFocus() const {
    return form_ && form_->active_ == this;
}

void Control::Refresh() {
    if (form_ && form_->Loaded()) CurrentBackend().Repaint(*this);
}

// TextBox.

void TextBox::SetText(const std::string& text) {
    // Setting the same text raises no Change; new text puts the caret at its end with nothing
    // selected.
    if (text == s_.text) return;
    s_.text = text;
    s_.sel_start = static_cast<int>(text.size());
    s_.sel_length = 0;
    Changed(Prop::Text);
    Change();
}

void TextBox::AppendText(const std::string& more) {
    if (more.empty()) return;
    // Records where the added part starts, for the Appended notice.
    appended_from_ = s_.text.size();
    s_.text += more;
    s_.sel_start = static_cast<int>(s_.text.size());
    s_.sel_length = 0;
    Changed(Prop::Appended);
    Change();
}

void TextBox::SetMultiLine(bool on) {
    s_.multiline = on;
    Changed(Prop::Style);
}

void TextBox::SetScrollBars(int bars) {
    s_.scrollbars = std::clamp(bars, 0, 3);
    Changed(Prop::Style);
}

void TextBox::SetLocked(bool locked) {
    s_.locked = locked;
    Changed(Prop::Locked);
}

void TextBox::SetSelStart(int pos) {
    // Moving the caret also empties the selection.
    s_.sel_start = clamp_caret(pos, s_.text);
    s_.sel_length = 0;
    Changed(Prop::Selection);
}

void TextBox::SetSelLength(int len) {
    // The length is limited to what follows the start: on "hello" with start 3, a length of 10
    // becomes 2.
    s_.sel_length = std::clamp(len, 0, static_cast<int>(s_.text.size()) - s_.sel_start);
    Changed(Prop::Selection);
}

std::string TextBox::SelText() const {
    return s_.text.substr(s_.sel_start, s_.sel_length);
}

int16_t TextBox::KeyPress(int16_t KeyAscii) {
    // Returns the key code after OnKeyPress ran; Type treats 0 as a swallowed key.
    if (OnKeyPress) RaiseEvent([&] { OnKeyPress(KeyAscii); });
    return KeyAscii;
}

// Each byte goes through KeyPress. Enter on a single line clicks the default button, Escape clicks
// the cancel button, Backspace deletes the selection or the byte before the caret, and any other
// key replaces the selection.
void TextBox::Type(const std::string& keys) {
    for (unsigned char ch : keys) {
        int16_t k = KeyPress(static_cast<int16_t>(ch));
        if (k == 0 || s_.locked) continue;
        if (k == 13 && !s_.multiline) {
            if (CommandButton* b = Parent().DefaultButton()) b->Click();
            continue;
        }
        if (k == 27) {
            if (CommandButton* b = Parent().CancelButton()) b->Click();
            continue;
        }
        std::string text = s_.text;
        int start = clamp_caret(s_.sel_start, text);
        int len = std::min(s_.sel_length, static_cast<int>(text.size()) - start);
        // On "abc" with the caret at 3 and nothing selected, Backspace erases the 'c' and leaves
        // the caret at 2; at position 0 it erases nothing.
        if (k == 8) {
            if (len == 0 && start > 0) {
                --start;
                len = 1;
            }
            text.erase(start, len);
        } else {
            // Enter types CR LF.
            const char typed[2] = {k == 13 ? '\r' : static_cast<char>(k), '\n'};
            // Enter in a multiline box inserts CR LF and moves the caret by two.
            const std::size_t n = k == 13 ? 2 : 1;
            text.replace(static_cast<std::size_t>(start), static_cast<std::size_t>(len), typed, n);
            start += static_cast<int>(n);
        }
        // Only a real change updates the caret and raises Change, so a Backspace at the start
        // raises nothing.
        if (text != s_.text) {
            s_.text = text;
            s_.sel_start = start;
            s_.sel_length = 0;
            Changed(Prop::Text);
            Change();
        }
    }
}

void TextBox::Change() {
    RaiseEvent(OnChange);
}

// CheckBox.

void CheckBox::SetValue(int value) {
    // Clamped to 0 to 2; every change raises OnClick, including a change made by code.
    value = std::clamp(value, 0, 2);
    if (value == s_.value) return;
    s_.value = value;
    Changed(Prop::Value);
    RaiseEvent(OnClick);
}

void CheckBox::Click() {
    // Any value other than vbChecked becomes vbChecked.
    SetValue(s_.value == vbChecked ? vbUnchecked : vbChecked);
}

// OptionButton.

void OptionButton::SetValue(bool on) {
    if (on == s_.value) return;
    s_.value = on;
    // Turning one on clears every other option button with the same container and tab; they are
    // notified but raise no OnClick. Turning one off selects no other.
    if (on) {
        for (const auto& c : Parent().Controls()) {
            if (c.get() == this || c->Kind() != ControlKind::OptionButton) continue;
            if (c->Container() != Container() || c->ContainerTab() != ContainerTab()) continue;
            auto* other = static_cast<OptionButton*>(c.get());
            if (other->s_.value) {
                other->s_.value = false;
                other->Changed(Prop::Value);
            }
        }
    }
    Changed(Prop::Value);
    if (on) RaiseEvent(OnClick);
}

void OptionButton::Click() {
    SetValue(true);
}

void OptionButton::SetPicture(const std::string& image_file) {
    s_.picture = image_file;
    Changed(Prop::Style);
}

// Label.

void Label::SetCaption(const std::string& caption) {
    if (caption == s_.caption) return;
    s_.caption = caption;
    Changed(Prop::Caption);
}

// CommandButton.

void CommandButton::SetExclusive(bool CommandButtonState::*flag, bool on) {
    // Setting a flag clears it on every other command button of the form, so when set this way at
    // most one button holds it.
    if (on) {
        for (const auto& c : Parent().Controls()) {
            if (c->Kind() == ControlKind::CommandButton && c.get() != this) {
                auto* b = static_cast<CommandButton*>(c.get());
                if (b->s_.*flag) {
                    b->s_.*flag = false;
                    b->Changed(Prop::Style);
                }
            }
        }
    }
    s_.*flag = on;
    Changed(Prop::Style);
}

void CommandButton::SetDefault(bool on) {
    SetExclusive(&CommandButtonState::is_default, on);
}

void CommandButton::SetCancel(bool on) {
    SetExclusive(&CommandButtonState::is_cancel, on);
}

void CommandButton::Click() {
    // A disabled button ignores clicks.
    if (!Enabled()) return;
    if (event_depth() > 0) {  // a handler pressing it: part of its command
        RaiseEvent(OnClick);
        return;
    }
    // An outer click during a running command is dropped unless this button stops commands; the
    // scope then refuses other outer clicks while this one runs.
    if (refused_clicks() > 0 && !stops_command_) return;
    const CommandClicksRefused running;
    RaiseEvent(OnClick);
}

// TabStrip.

void TabStrip::SetTabs(int count) {
    // At least one tab is kept; if the current tab falls off the end, the last tab becomes current
    // and OnClick is raised.
    count = std::max(count, 1);
    s_.captions.resize(count);
    Changed(Prop::Tabs);
    if (s_.current >= count) SetTab(count - 1);
}

std::string TabStrip::TabCaption(int i) const {
    if (i < 0 || i >= Tabs()) return "";
    return s_.captions[i];
}

void TabStrip::SetTabCaption(int i, const std::string& caption) {
    if (i < 0 || i >= Tabs()) return;
    s_.captions[i] = caption;
    Changed(Prop::Tabs);
}

void TabStrip::SetTab(int i) {
    // Out-of-range or unchanged tabs are ignored; OnClick receives the tab that was current
    // before.
    if (i < 0 || i >= Tabs() || i == s_.current) return;
    int previous = s_.current;
    s_.current = i;
    Changed(Prop::CurrentTab);
    if (OnClick) RaiseEvent([&] { OnClick(previous); });
}

void TabStrip::SetTabHeight(int twips) {
    s_.tab_height = std::max(twips, 0);
    Changed(Prop::Geometry);
}

// ListBox.

void ListBox::AddItem(const std::string& item, int index) {
    // An out-of-range index appends. The current item shifts with the insert: with list_index 2,
    // inserting at 1 makes it 3, while -1 stays -1.
    if (index < 0 || index > ListCount()) index = ListCount();
    s_.items.insert(s_.items.begin() + index, item);
    s_.selected.insert(s_.selected.begin() + index, false);
    if (s_.list_index >= index) ++s_.list_index;
    Changed(Prop::Items);
}

void ListBox::RemoveItem(int index) {
    if (index < 0 || index >= ListCount()) return;
    s_.items.erase(s_.items.begin() + index);
    s_.selected.erase(s_.selected.begin() + index);
    // Removing the current item leaves none current; items after it move down by one.
    if (s_.list_index == index)
        s_.list_index = -1;
    else if (s_.list_index > index)
        --s_.list_index;
    Changed(Prop::Items);
}

void ListBox::Clear() {
    s_.items.clear();
    s_.selected.clear();
    s_.list_index = -1;
    Changed(Prop::Items);
}

std::string ListBox::List(int i) const {
    if (i < 0 || i >= ListCount()) return "";
    return s_.items[i];
}

void ListBox::SetList(int i, const std::string& item) {
    if (i < 0 || i >= ListCount()) return;
    s_.items[i] = item;
    Changed(Prop::Items);
}

void ListBox::SetListIndex(int i) {
    // -1 means no current item. In single-select mode the selection marks follow the current item;
    // in multi-select mode they are left alone. OnClick is raised only on a change.
    if (i < -1 || i >= ListCount()) return;
    if (i == s_.list_index) return;
    s_.list_index = i;
    if (!s_.multi) {
        std::fill(s_.selected.begin(), s_.selected.end(), false);
        if (i >= 0) s_.selected[i] = true;
        Changed(Prop::Selected);
    }
    Changed(Prop::ListIndex);
    RaiseEvent(OnClick);
}

void ListBox::SetMultiSelect(bool on) {
    s_.multi = on;
    Changed(Prop::Style);
}

bool ListBox::Selected(int i) const {
    return i >= 0 && i < ListCount() && s_.selected[i];
}

void ListBox::SetSelected(int i, bool on) {
    if (i < 0 || i >= ListCount() || s_.selected[i] == on) return;
    // In single-select mode, selecting goes through SetListIndex and raises OnClick; deselecting
    // clears only the mark and keeps list_index.
    if (!s_.multi) {
        if (on) {
            SetListIndex(i);
        } else {
            s_.selected[i] = false;
            Changed(Prop::Selected);
        }
        return;
    }
    s_.selected[i] = on;
    Changed(Prop::Selected);
}

int ListBox::SelCount() const {
    return static_cast<int>(std::count(s_.selected.begin(), s_.selected.end(), true));
}

void ListBox::ClickItem(int i) {
    if (i < 0 || i >= ListCount()) return;
    // In multi-select mode every click toggles the item, makes it current and raises OnClick; in
    // single-select mode a click on the current item raises nothing.
    if (s_.multi) {
        s_.selected[i] = !s_.selected[i];
        Changed(Prop::Selected);
        if (s_.list_index != i) {
            s_.list_index = i;
            Changed(Prop::ListIndex);
        }
        RaiseEvent(OnClick);
    } else {
        SetListIndex(i);
    }
}

// Form.

Form::Form(std::string name, std::string caption) : name_(std::move(name)) {
    s_.caption = std::move(caption);
}

Form::~Form() {
    // A loaded form that is destroyed leaves the registry and the backend without raising
    // Form_Unload.
    if (loaded_) {
        auto& forms = registry();
        forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
        CurrentBackend().FormUnloaded(*this);
    }
}

void Form::SetCaption(const std::string& caption) {
    s_.caption = caption;
    if (loaded_) CurrentBackend().FormChanged(*this, Prop::Caption);
}

void Form::SetLeft(int twips) {
    Move(twips, s_.top, s_.width, s_.height);
}
void Form::SetTop(int twips) {
    Move(s_.left, twips, s_.width, s_.height);
}
void Form::SetWidth(int twips) {
    Move(s_.left, s_.top, twips, s_.height);
}
void Form::SetHeight(int twips) {
    Move(s_.left, s_.top, s_.width, twips);
}

void Form::Move(int left, int top, int width, int height) {
    // The size is compared after clamping. An unloaded form only stores the geometry; a loaded one
    // notifies the backend, and raises Form_Resize only when the size changed.
    const bool resized = std::max(width, 0) != s_.width || std::max(height, 0) != s_.height;
    s_.left = left;
    s_.top = top;
    s_.width = std::max(width, 0);
    s_.height = std::max(height, 0);
    if (!loaded_) return;
    CurrentBackend().FormChanged(*this, Prop::Geometry);
    if (resized) RaiseEvent([this] { Form_Resize(); });
}

void Form::SetMinSize(int width, int height) {
    s_.min_width = std::max(width, 0);
    s_.min_height = std::max(height, 0);
    if (loaded_) CurrentBackend().FormChanged(*this, Prop::Geometry);
}

void Form::UserMoved(int left, int top) {
    // Stores a position the backend reports, without notifying the backend or raising events.
    s_.left = left;
    s_.top = top;
}

void Form::UserResized(int width, int height) {
    // A size the backend reports is stored without clamping, and raises Form_Resize only while the
    // form is loaded.
    if (width == s_.width && height == s_.height) return;
    s_.width = width;
    s_.height = height;
    if (loaded_) RaiseEvent([this] { Form_Resize(); });
}

void Form::UserFocused(Control* c) {
    active_ = c;
}

void Form::Load() {
    if (loaded_) return;
    // The first Load saves the form's state and its controls' state as the design; later loads
    // restore it, so a reloaded form starts as it was before its first Load.
    if (!ever_loaded_) {
        design_ = s_;
        for (auto& c : controls_) {
            c->c_design_ = c->c_;
            c->SaveDesign();
        }
        ever_loaded_ = true;
    } else {
        s_ = design_;
        for (auto& c : controls_) {
            c->c_ = c->c_design_;
            c->RestoreDesign();
        }
    }
    // The form is registered before Form_Load runs, so the handler can find it through FindForm.
    active_ = nullptr;
    loaded_ = true;
    registry().push_back(this);
    RaiseEvent([this] { Form_Load(); });
}

bool Form::Unload() {
    if (!loaded_) return true;
    int16_t cancel = 0;
    RaiseEvent([&] { Form_Unload(cancel); });
    // Form_Unload keeps the form loaded by setting cancel, giving false. If the handler already
    // unloaded the form, the result is true with nothing repeated.
    if (cancel != 0 || !loaded_) return !loaded_;
    if (visible_) SetVisibleState(false);
    loaded_ = false;
    modal_ = false;
    active_ = nullptr;
    auto& forms = registry();
    forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
    CurrentBackend().FormUnloaded(*this);
    return true;
}

void Form::SetVisibleState(bool visible) {
    visible_ = visible;
    if (visible)
        CurrentBackend().FormShown(*this);
    else
        CurrentBackend().FormHidden(*this);
}

void Form::Show(int modal) {
    // If Form_Load unloaded the form again, nothing is shown.
    Load();
    if (!loaded_) return;
    if (modal == vbModal) {
        if (modal_ && visible_) return;  // already waited for further up
        modal_ = true;
        SetVisibleState(true);
        // the modal window's own buttons act while the command waits for it
        struct Lifted {
            // Clicks are allowed while RunModal runs, and the saved count returns when it ends,
            // also on an exception.
            int saved = std::exchange(refused_clicks(), 0);
            ~Lifted() { refused_clicks() = saved; }
        } lifted;
        CurrentBackend().RunModal(*this);
        // If RunModal returns with the form still shown and loaded, modal_ stays set, and a later
        // modal Show returns at once.
        if (!visible_ || !loaded_) modal_ = false;
        return;
    }
    SetVisibleState(true);  // shown again: the backend brings it to the front
}

void Form::Hide() {
    if (!visible_) return;
    modal_ = false;
    SetVisibleState(false);
}

void Form::Refresh() {
    if (loaded_) CurrentBackend().Repaint(*this);
}

Control* Form::FindControl(const std::string& name, int index) const {
    // The name ignores ASCII case, but the index must match exactly, -1 for a control outside an
    // array.
    for (const auto& c : controls_)
        if (c->Index() == index && text::ascii_iequal(c->Name(), name)) return c.get();
    return nullptr;
}

CommandButton* Form::DefaultButton() const {
    // Returns the first default button in the order the controls were adopted.
    for (const auto& c : controls_)
        if (c->Kind() == ControlKind::CommandButton && static_cast<CommandButton*>(c.get())->Default())
            return static_cast<CommandButton*>(c.get());
    return nullptr;
}

CommandButton* Form::CancelButton() const {
    for (const auto& c : controls_)
        if (c->Kind() == ControlKind::CommandButton && static_cast<CommandButton*>(c.get())->Cancel())
            return static_cast<CommandButton*>(c.get());
    return nullptr;
}

void Form::Adopt(std::unique_ptr<Control> c, const std::string& name, Where where, int index) {
    c->form_ = this;
    c->name_ = name;
    // Any negative index becomes -1.
    c->index_ = index < 0 ? -1 : index;
    // Only a tab strip keeps a tab. A container that is neither a frame nor a tab strip is
    // dropped, and the control sits on the form.
    if (where.container && where.container->Kind() != ControlKind::TabStrip) where.tab = -1;
    if (where.container && where.container->Kind() != ControlKind::Frame &&
        where.container->Kind() != ControlKind::TabStrip)
        where = Where{};
    c->where_ = where;
    controls_.push_back(std::move(c));
    // A control added to a loaded form takes its current state as its design state, and the
    // backend hears of it through a geometry notice.
    if (loaded_) {
        Control& added = *controls_.back();
        added.c_design_ = added.c_;
        added.SaveDesign();
        CurrentBackend().ControlChanged(added, Prop::Geometry);
    }
}

const std::vector<Form*>& LoadedForms() {
    return registry();
}

Form* FindForm(const std::string& name) {
    // Returns the first loaded form whose name matches ignoring ASCII case, in the order the forms
    // were loaded.
    for (Form* f : registry())
        if (text::ascii_iequal(f->Name(), name)) return f;
    return nullptr;
}

}  // namespace ui
