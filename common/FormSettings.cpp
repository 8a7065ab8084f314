/*
 * Saves and restores the values of a window's kept controls, chosen by name prefix, in the
 * program's settings store, and builds the boxes shown when saving fails. ForEachKeptControl is
 * the one walk that saving and restoring share, so each control is saved and restored under the
 * same name and by the same test. Saving gathers every value first and writes them in one call;
 * restoring reads each key with its fallback value. The other helpers find a loaded window by name
 * and move a window back onto the screen.
 */
#include "common/FormSettings.h"

#include <cstdlib>

#include "common/DecimalFormat.h"
#include "common/text_util.h"
#include "platform/settings/settings.h"
#include "platform/text/text_case.h"
#include "platform/ui/ui.h"

namespace {

bool StartsWith(const std::string& s, const char* prefix) {
    // True only when s begins with prefix, and the match is case-sensitive.
    return s.rfind(prefix, 0) == 0;
}

// A check value as stored: 0, 1 or 2; anything else is the default.
int CheckValueOf(const std::string& text) {
    if (text == "0" || text == "1" || text == "2") return text[0] - '0';
    // Anything but "0", "1" or "2", such as "3" or "", gives unchecked.
    return ui::vbUnchecked;
}

// An option value as stored: "True" (any case) or a non-zero number is on.
bool OptionValueOf(const std::string& text) {
    const std::string t = text::ascii_upper_case(text);
    if (t == "TRUE") return true;
    if (t.empty()) return false;
    double v = 0;
    // A number is on when it is not zero: "-1" and "1" are on, while "0" and "abc" are off.
    return decimal::ParseDouble(text, v) && v != 0.0;
}

// Calls the handler of each control whose value is kept in the settings: a
// text box named txt..., a check box named chk..., an option button named opt....
template <class OnText, class OnCheck, class OnOption>
void ForEachKeptControl(ui::Form& form, OnText on_text, OnCheck on_check, OnOption on_option) {
    for (const auto& owned : form.Controls()) {
        ui::Control& c = *owned;
        const std::string& name = c.Name();
        if (StartsWith(name, "txt")) {
            // A control with a kept prefix but of another type, such as a label named txtX, is
            // skipped both when saving and when restoring.
            if (auto* t = dynamic_cast<ui::TextBox*>(&c)) on_text(*t, name);
        } else if (StartsWith(name, "chk")) {
            if (auto* k = dynamic_cast<ui::CheckBox*>(&c)) on_check(*k, name);
        } else if (StartsWith(name, "opt")) {
            if (auto* o = dynamic_cast<ui::OptionButton*>(&c)) on_option(*o, name);
        }
    }
}

}  // namespace

bool Form_Save_Settings(ui::Form& Form, const std::string& Section, settings::StoreError* error) {
    const std::string section = Section.empty() ? Form.Name() : Section;
    std::vector<std::pair<std::string, std::string>> values;
    ForEachKeptControl(
        Form, [&](ui::TextBox& t, const std::string& name) { values.emplace_back(name, t.Text()); },
        [&](ui::CheckBox& k, const std::string& name) { values.emplace_back(name, std::to_string(k.Value())); },
        [&](ui::OptionButton& o, const std::string& name) { values.emplace_back(name, o.Value() ? "True" : "False"); });
    // All values go to the store in one call, and its result is returned as it stands.
    return settings::SaveSettings(kSettingsApp, section, values, error);
}

std::string Inputs_Not_Saved_Text(const settings::StoreError& why) {
    return "The inputs could not be saved in " + why.file + ": " + why.reason + ".";
}

std::string Store_Unreadable_Text(const settings::StoreError& why) {
    return "The settings file " + why.file + " cannot be read: " + why.reason + ".";
}

void Say_Inputs_Not_Saved(const settings::StoreError& why, const std::string& then) {
    ui::MsgBox(Inputs_Not_Saved_Text(why) + "\r\n\r\n" + then, ui::vbExclamation | ui::vbOKOnly);
}

bool Close_Without_Saving(const settings::StoreError& why) {
    return ui::MsgBox(Inputs_Not_Saved_Text(why) + "\r\n\r\nOK closes without saving them; Cancel keeps the window open.",
                      ui::vbOKCancel + ui::vbExclamation) != ui::vbCancel;
}

bool Close_Saving_Position(ui::Form& Form, const std::string& Section, bool inputs_saved,
                           const settings::StoreError& why) {
    settings::StoreError position_why;
    // The position is saved even when the inputs were not, and it goes under Section exactly as
    // given.
    const bool position_saved = settings::SaveSettings(
        kSettingsApp, Section, {{"Top", std::to_string(Form.Top())}, {"Left", std::to_string(Form.Left())}},
        &position_why);
    if (inputs_saved && position_saved) return true;
    // When both saves failed, the inputs' failure (why) is the one named; position_why is named
    // only when the inputs were saved.
    return Close_Without_Saving(inputs_saved ? position_why : why);
}

void Form_Restore_Settings(ui::Form& Form, const std::string& Section) {
    Form_Restore_Settings(Form, Section, {});
}

void Form_Restore_Settings(ui::Form& Form, const std::string& Section,
                           const std::map<std::string, std::string>& defaults) {
    const std::string section = Section.empty() ? Form.Name() : Section;
    auto get = [&](const std::string& name, const char* builtin) {
        const auto d = defaults.find(name);
        // A default is used only for a key that is not stored, and it still passes through
        // CheckValueOf or OptionValueOf, so a stored or default "7" for a check box gives
        // unchecked.
        return settings::GetSetting(kSettingsApp, section, name, d == defaults.end() ? builtin : d->second);
    };
    ForEachKeptControl(
        Form, [&](ui::TextBox& t, const std::string& name) { t.SetText(get(name, "")); },
        [&](ui::CheckBox& k, const std::string& name) { k.SetValue(CheckValueOf(get(name, "0"))); },
        [&](ui::OptionButton& o, const std::string& name) { o.SetValue(OptionValueOf(get(name, "False"))); });
}

int16_t Form_Index(const std::string& Name) {
    const auto& forms = ui::LoadedForms();
    // Names are compared in ASCII upper case, so accented letters must match exactly.
    const std::string wanted = text::ascii_upper_case(Name);
    for (size_t i = 0; i < forms.size(); ++i) {
        if (text::ascii_upper_case(forms[i]->Name()) == wanted) return static_cast<int16_t>(i);
    }
    return -99;
}

void Form_KeepOnScreen(ui::Form& Form, int16_t Top, int16_t Left) {
    const int screen_h = ui::Screen_Height();
    const int screen_w = ui::Screen_Width();
    // A window is moved only when it lies past these limits. Top -1 centres it by its own height,
    // and Left -1 below centres it by its width.
    if (Form.Top() < 0 || Form.Top() > screen_h - 600) {
        Form.SetTop(Top == -1 ? (screen_h - Form.Height()) / 2 : Top);
    }
    if (Form.Left() < 0 || Form.Left() > screen_w - 300) {
        Form.SetLeft(Left == -1 ? (screen_w - Form.Width()) / 2 : Left);
    }
}

bool Is_Control_Array(const ui::Control& Control) {
    return Control.IsArrayElement();
}
