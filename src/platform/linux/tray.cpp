/*
 * Builds the tray icon with its menu and turns worker counts into its title. create fills the menu
 * before the indicator, which takes it over for display, and sets the first title only once the
 * indicator exists. A click runs on_activate, which reads the id stored on the menu item and
 * passes it to the handler.
 */
#include "tray.hpp"

#include <libayatana-appindicator/app-indicator.h>

#include <utility>

#include "app_identity.hpp"
#include "attention_title.hpp"
#include "trace.hpp"

namespace tellaro::platform {

namespace {

struct MenuEntry {
  const char* id;
  const char* text;
};
constexpr MenuEntry kEntries[] = {{"open", "Open Tellaro"}, {"quit", "Quit Tellaro"}};

}  // namespace

Result<std::unique_ptr<Tray>> Tray::create(const std::filesystem::path& icon_dir,
                                           const std::string& icon_name, MenuHandler handler) {
  std::unique_ptr<Tray> tray(new Tray());
  tray->handler_ = std::move(handler);

  GtkWidget* menu = gtk_menu_new();
  g_object_ref_sink(menu);
  tray->menu_.reset(menu);
  for (const MenuEntry& entry : kEntries) {
    GtkWidget* item = gtk_menu_item_new_with_label(entry.text);
    // The ids are string literals that live as long as the program, so the item can store the bare
    // pointer with no destroy function.
    g_object_set_data(G_OBJECT(item), "tellaro-entry", const_cast<char*>(entry.id));
    // The Tray is on the heap, so this pointer stays valid when the unique_ptr moves to the
    // caller.
    g_signal_connect(item, "activate", G_CALLBACK(on_activate), tray.get());
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  }
  gtk_widget_show_all(menu);

  const std::string id(kAppIdentifier);
  tray->indicator_.reset(
      app_indicator_new(id.c_str(), icon_name.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS));
  // Returning here destroys tray, which releases the menu held so far.
  if (!tray->indicator_) return Error{"Could not create the tray icon"};
  app_indicator_set_icon_theme_path(tray->indicator_.get(), icon_dir.c_str());
  app_indicator_set_icon_full(tray->indicator_.get(), icon_name.c_str(), std::string(kProductName).c_str());
  app_indicator_set_menu(tray->indicator_.get(), GTK_MENU(menu));
  app_indicator_set_status(tray->indicator_.get(), APP_INDICATOR_STATUS_ACTIVE);
  tray->set_attention(0, 0);
  trace("tray-ready");
  return tray;
}

void Tray::set_attention(int working, int waiting) {
  const std::string title = attention_title(working, waiting);
  app_indicator_set_title(indicator_.get(), title.c_str());
  trace("tray-title " + title);
}

void Tray::on_activate(GtkMenuItem* item, gpointer self) {
  auto* tray = static_cast<Tray*>(self);
  const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "tellaro-entry"));
  if (id && tray->handler_) tray->handler_(id);
}

}  // namespace tellaro::platform
