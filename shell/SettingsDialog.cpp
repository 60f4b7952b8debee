#include "SettingsDialog.h"

#include "PreferencesStore.h"
#include "SensorSources.h"
#include "SettingsStore.h"
#include "TextUtil.h"

#include <memory>
#include <string>

using namespace SettingsDialog;

namespace {

// What Save needs of the opening: the identity behind each entry of the card list.
struct State {
    std::vector<std::wstring> cardIdentities;  // entry 0 is Automatic
};

State* stateOf(HWND dialog) { return reinterpret_cast<State*>(GetWindowLongPtrW(dialog, DWLP_USER)); }

void fill(HWND dialog, int id, std::initializer_list<const wchar_t*> entries, size_t selected) {
    for (const wchar_t* entry : entries) SendDlgItemMessageW(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry));
    SendDlgItemMessageW(dialog, id, CB_SETCURSEL, selected, 0);
}

size_t selection(HWND dialog, int id) {
    LRESULT at = SendDlgItemMessageW(dialog, id, CB_GETCURSEL, 0, 0);
    return at == CB_ERR ? 0 : static_cast<size_t>(at);
}

void initialiseStartup(HWND dialog) {
    bool startWithWindows = false;
    uint32_t delaySeconds = 0;
    readStartupSettings(startWithWindows, delaySeconds);
    if (startWithWindows) CheckDlgButton(dialog, startupCheckId, BST_CHECKED);
    if (delaySeconds != 0) SetDlgItemTextW(dialog, delayEditId, std::to_wstring(delaySeconds).c_str());
}

void initialiseCards(HWND dialog, const Input* input, const std::wstring& chosen, State& state) {
    state.cardIdentities = {L""};
    SendDlgItemMessageW(dialog, cardId, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"Automatic"));
    size_t selected = 0;
    std::vector<std::wstring> names;
    if (input)
        for (const CardChoice& card : input->cards) names.push_back(card.name);
    names = toldApart(names);
    for (size_t i = 0; i < names.size(); ++i) {
        const CardChoice& card = input->cards[i];
        if (card.identity == chosen || (!card.alias.empty() && card.alias == chosen))
            selected = state.cardIdentities.size();
        state.cardIdentities.push_back(card.identity);
        SendDlgItemMessageW(dialog, cardId, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(names[i].c_str()));
    }
    // A chosen card that is not there now stays chosen unless the user picks another.
    if (!chosen.empty() && selected == 0) {
        selected = state.cardIdentities.size();
        state.cardIdentities.push_back(chosen);
        SendDlgItemMessageW(dialog, cardId, CB_ADDSTRING, 0,
                            reinterpret_cast<LPARAM>(L"The chosen card (not found now)"));
    }
    SendDlgItemMessageW(dialog, cardId, CB_SETCURSEL, selected, 0);
}

// Automatic, then the table of sources in its order.
void initialiseSources(HWND dialog, const Preferences& preferences) {
    SendDlgItemMessageW(dialog, sensorSourceId, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"Automatic"));
    size_t selected = 0;
    for (const SourceEntry& entry : sourceTable()) {
        if (entry.id == preferences.sensorSource) selected = &entry - sourceTable().data() + 1;
        SendDlgItemMessageW(dialog, sensorSourceId, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.name));
    }
    SendDlgItemMessageW(dialog, sensorSourceId, CB_SETCURSEL, selected, 0);
    SetDlgItemTextW(dialog, webServerPortId, std::to_wstring(preferences.webServer.port).c_str());
    SetDlgItemTextW(dialog, webServerUserId, preferences.webServer.user.c_str());
    SetDlgItemTextW(dialog, webServerPasswordId, preferences.webServer.password.c_str());
}

void initialisePreferences(HWND dialog, const Input* input, State& state) {
    Preferences preferences = readPreferences();
    if (preferences.warningColours) CheckDlgButton(dialog, warningColoursId, BST_CHECKED);
    fill(dialog, temperatureUnitId, {L"As the source gives it", L"Celsius (\u00B0C)", L"Fahrenheit (\u00B0F)"},
         static_cast<size_t>(preferences.temperatureUnit));
    fill(dialog, clockId, {L"12-hour (7:15:49 PM)", L"24-hour (19:15:49)"}, preferences.clock24Hour ? 1 : 0);
    fill(dialog, dateId, {L"English", L"In your language, as Windows writes it"}, preferences.localDate ? 1 : 0);
    initialiseCards(dialog, input, preferences.gpuCard, state);
    initialiseSources(dialog, preferences);
}

std::wstring itemText(HWND dialog, int id) {
    int length = GetWindowTextLengthW(GetDlgItem(dialog, id));
    std::wstring text(static_cast<size_t>(length > 0 ? length : 0) + 1, L'\0');
    int got = GetDlgItemTextW(dialog, id, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<size_t>(got > 0 ? got : 0));
    return text;
}

// The port as typed, when it is one (the edit takes digits only); else the
// stored one stays.
void readWebServer(HWND dialog, WebServerSettings& server) {
    std::wstring port = itemText(dialog, webServerPortId);
    if (!port.empty() && port.size() <= 5 && Tiravo::isNumber(port, false)) {
        unsigned long value = std::stoul(port);
        if (value >= 1 && value <= 65535) server.port = static_cast<uint32_t>(value);
    }
    server.user = itemText(dialog, webServerUserId);
    server.password = itemText(dialog, webServerPasswordId);
}

// The stored preferences with the dialog's choices over them; what the
// dialog does not show (the thresholds) stays as stored.
Preferences chosenPreferences(HWND dialog) {
    Preferences preferences = readPreferences();
    preferences.warningColours = IsDlgButtonChecked(dialog, warningColoursId) == BST_CHECKED;
    preferences.temperatureUnit = static_cast<TemperatureUnit>(selection(dialog, temperatureUnitId));
    preferences.clock24Hour = selection(dialog, clockId) == 1;
    preferences.localDate = selection(dialog, dateId) == 1;
    const State* state = stateOf(dialog);
    size_t card = selection(dialog, cardId);
    preferences.gpuCard = state && card < state->cardIdentities.size() ? state->cardIdentities[card] : L"";
    size_t source = selection(dialog, sensorSourceId);
    preferences.sensorSource =
        source >= 1 && source <= sourceTable().size() ? sourceTable()[source - 1].id : SensorSource::Automatic;
    readWebServer(dialog, preferences.webServer);
    return preferences;
}

std::wstring saveFailure(bool startupSaved, bool preferencesSaved) {
    std::wstring text;
    if (!startupSaved)
        text += L"\"Startup with Windows\" could not be changed: it needs the installed copy of Pendravine "
                L"and a Run list that Windows lets you change.\n";
    if (!preferencesSaved)
        text += L"The other settings could not be saved: Windows refused to write them under "
                L"HKEY_CURRENT_USER\\Software\\Pendravine.\n";
    return text + L"\nThe dialog stays open: try again, or Cancel.";
}

void save(HWND dialog) {
    // Only the first three characters count: the delay is at most 999.
    wchar_t buffer[4] = {};
    int got = GetDlgItemTextW(dialog, delayEditId, buffer, 4);
    std::wstring text(buffer, static_cast<size_t>(got > 0 ? got : 0));
    if (!text.empty() && !Tiravo::isNumber(text, false)) {
        ShowWindow(GetDlgItem(dialog, delayMessageId), SW_SHOW);
        return;
    }
    bool startWithWindows = IsDlgButtonChecked(dialog, startupCheckId) != BST_UNCHECKED;
    uint32_t delaySeconds = text.empty() ? 0 : static_cast<uint32_t>(std::stoul(text));
    bool startupSaved = writeStartupSettings(startWithWindows, delaySeconds);
    bool preferencesSaved = writePreferences(chosenPreferences(dialog));
    if (!startupSaved || !preferencesSaved) {
        // Open, so the choices are not lost: the user can try again or cancel.
        MessageBoxW(dialog, saveFailure(startupSaved, preferencesSaved).c_str(), saveFailedCaption,
                    MB_OK | MB_ICONERROR);
        return;
    }
    EndDialog(dialog, 0);
}

}  // namespace

INT_PTR CALLBACK settingsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        auto state = std::make_unique<State>();
        initialiseStartup(dialog);
        initialisePreferences(dialog, reinterpret_cast<const Input*>(lParam), *state);
        // Freed when the dialog goes (WM_NCDESTROY below).
        SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(state.release()));
        // Focus on the first setting, not on the Save button, where Enter would save.
        SetFocus(GetDlgItem(dialog, startupCheckId));
        return FALSE;
    }
    case WM_NCDESTROY:
        delete stateOf(dialog);
        SetWindowLongPtrW(dialog, DWLP_USER, 0);
        break;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case saveId:
            save(dialog);
            return TRUE;
        case cancelId:
        case IDCANCEL:  // Escape and the close box
            EndDialog(dialog, 0);
            return TRUE;
        default:
            break;
        }
        break;
    default:
        break;
    }
    // The dialog manager handles the rest; it ends the dialog only through
    // the commands above.
    return FALSE;
}
