/*
 * Keeps the supplier's bearer token in the desktop keyring through libsecret, as items under the
 * program's own schema tagged with a fixed entry attribute. Reading and clearing first search for
 * the items with the unlock flag added, then refuse if any result is still locked, so a cancelled
 * unlock prompt is reported as a refusal rather than as no token. Writing goes through libsecret's
 * password call, which updates an item whose attributes match. Each failure becomes an Error
 * carrying GLib's message or a fixed text, and callers reach the class only through the
 * SecretStore returned by make_system_secret_store.
 */
#include "app/secret_store.hpp"

#include <libsecret/secret.h>

#include <string>
#include <vector>

#include "app/identity.hpp"
#include "glib/handle.hpp"

namespace qmd::app {
namespace {

using glib::GErrorHandle;
using glib::GHandle;
using glib::GHashTableHandle;
using glib::GObjectHandle;
using shell::Error;

// The schema is a function-local static so its address stays valid across every libsecret call.
// SECRET_SCHEMA_NONE leaves name matching on, so only items saved under this schema name are
// found. The attribute list ends with the null-named sentinel, and the trailing zero and nulls
// fill the struct's reserved slots.
const SecretSchema* token_schema() {
  // Stored sign-ins are found by this name: it must never change.
  static const SecretSchema schema = {
      "app.quorvix.merchant.SupplierToken",
      SECRET_SCHEMA_NONE,
      {{"entry", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr};
  return &schema;
}

// The one value of the entry attribute; read, write and clear all search or store with it.
constexpr const char* ENTRY = "supplier-session";

// libsecret's own lookup gives no token at all when the unlock prompt was cancelled or could not be shown, as if none
// were stored; a search still finds the item, locked, and that is a refusal.
constexpr const char* LOCKED_TEXT = "The keyring that holds the sign-in is locked and was not unlocked.";

// GLib's own message is preferred; the fallback is used only when the call failed without filling
// in a GError.
std::unexpected<Error> refusal(const GErrorHandle& error, const char* fallback) {
  return std::unexpected(Error{error ? error->message : fallback});
}

// Drops the reference each element holds on its SecretItem, then frees the list itself, matching
// what a search hands over.
void free_items(GList* items) { g_list_free_full(items, g_object_unref); }
using ItemList = GHandle<GList, free_items>;

// The program's items in the keyring, each unlocked if the keyring would unlock it.
std::expected<ItemList, Error> search(SecretSearchFlags flags) {
  GErrorHandle error;
  GObjectHandle<SecretService> service(glib::adopt,
                                       secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, error.out()));
  // Not reaching the service ends the search here, whether or not a GError was set.
  if (!service) return refusal(error, "The secret service could not be reached.");
  GHashTableHandle attributes(glib::adopt, secret_attributes_build(token_schema(), "entry", ENTRY, nullptr));
  // SECRET_SEARCH_UNLOCK is always added to the caller's flags, so the service may show its unlock
  // prompt and block here until the user answers.
  ItemList items(glib::adopt, secret_service_search_sync(service.get(), token_schema(), attributes.get(),
                                                         static_cast<SecretSearchFlags>(flags | SECRET_SEARCH_UNLOCK),
                                                         nullptr, error.out()));
  // A search that finds nothing gives back a null list with no error, so only the GError marks
  // failure; an empty list stays a success.
  if (error) return refusal(error, "");
  return items;
}

// The items, each of them unlocked; they live as long as the list does.
std::expected<std::vector<SecretItem*>, Error> unlocked(const ItemList& items) {
  std::vector<SecretItem*> found;
  for (GList* item = items.get(); item != nullptr; item = item->next) {
    // One locked item is enough to refuse the whole read or clear.
    if (secret_item_get_locked(SECRET_ITEM(item->data))) return std::unexpected(Error{LOCKED_TEXT});
    found.push_back(SECRET_ITEM(item->data));
  }
  return found;
}

class LibsecretStore final : public SecretStore {
 public:
  std::expected<std::optional<std::string>, Error> read() override {
    // SECRET_SEARCH_LOAD_SECRETS makes the search fetch the secret values as well, which
    // secret_item_get_secret below relies on.
    auto found = search(SECRET_SEARCH_LOAD_SECRETS);
    if (!found) return std::unexpected(found.error());
    auto items = unlocked(*found);
    if (!items) return std::unexpected(items.error());
    // No matching item means no token is stored: a success holding nothing, unlike a locked item.
    if (items->empty()) return std::nullopt;
    // When several items match, only the first is read.
    GHandle<SecretValue, secret_value_unref> value(glib::adopt, secret_item_get_secret(items->front()));
    if (!value) return std::unexpected(Error{"The keyring did not hand over the sign-in."});
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    // Built from pointer and length, so every byte of the stored value is copied.
    return std::string(bytes, length);
  }

  std::expected<void, Error> write(const std::string& token) override {
    GErrorHandle error;
    const std::string label = std::string(APP_PRODUCT_NAME) + " supplier sign-in";
    gboolean stored = secret_password_store_sync(token_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                 token.c_str(), nullptr, error.out(), "entry", ENTRY, nullptr);
    // Both the return value and the GError are checked, so a false return without an error still
    // becomes a refusal.
    if (!stored || error) return refusal(error, "The secret service did not store the sign-in.");
    return {};
  }

  std::expected<void, Error> clear() override {
    // SECRET_SEARCH_ALL returns every matching item rather than only the first, so clear removes
    // them all; secrets are not loaded, since deleting does not need them.
    auto found = search(SECRET_SEARCH_ALL);
    if (!found) return std::unexpected(found.error());
    auto items = unlocked(*found);
    if (!items) return std::unexpected(items.error());
    // Items are deleted one at a time; a failure stops the loop, leaving the earlier items deleted
    // and the later ones in place.
    for (SecretItem* item : *items) {
      GErrorHandle error;
      if (!secret_item_delete_sync(item, nullptr, error.out()))
        return refusal(error, "The keyring did not remove the sign-in.");
    }
    // Finding nothing to delete is also a success.
    return {};
  }
};

}  // namespace

std::unique_ptr<SecretStore> make_system_secret_store() { return std::make_unique<LibsecretStore>(); }

}  // namespace qmd::app
