#include "backends/gtk/web_view_settings.hpp"

namespace kestrune::gtk {

namespace {

// Engine features that have no setter of their own are switched through the feature list.
void set_feature(WebKitSettings* settings, const char* identifier, gboolean enabled) {
    WebKitFeatureList* features = webkit_settings_get_all_features();
    for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
        WebKitFeature* feature = webkit_feature_list_get(features, i);
        if (g_strcmp0(webkit_feature_get_identifier(feature), identifier) == 0) {
            webkit_settings_set_feature_enabled(settings, feature, enabled);
        }
    }
    webkit_feature_list_unref(features);
}

}  // namespace

void apply_application_settings(WebKitWebView* web_view, bool developer_tools) {
    WebKitSettings* settings = webkit_web_view_get_settings(web_view);
    webkit_settings_set_enable_developer_extras(settings, developer_tools ? TRUE : FALSE);
    webkit_settings_set_enable_caret_browsing(settings, FALSE);
    webkit_settings_set_enable_spatial_navigation(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    // On by default: Backspace outside a text field goes back in the history, which would end the page's
    // calls under way.
    set_feature(settings, "BackspaceKeyNavigation", FALSE);
}

}  // namespace kestrune::gtk
