/*
 * Builds the Linux window: a GTK toplevel holding one WebKit view whose context serves the
 * embedded resources through a custom scheme and whose content manager injects the bridge script.
 * A page call reaches recevoir_message on the window's thread, is packed into an Appel and pushed
 * to a pool of worker threads, where executer_appel parses it and runs the command; g_idle_add
 * carries the answer back to repondre on the window's thread. Every callback shares one Fenetre
 * that lives on executer_fenetre's stack, so the pool is drained and pending idle sources are run
 * before that function returns.
 */
#include "plateforme/dossiers.hpp"
#include "plateforme/fenetre.hpp"
#include "ressources/politique.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

namespace kalumo::plateforme {

namespace {

    // Must match the handler registered in executer_fenetre, the detail of the signal name
    // connected there and the messageHandlers entry that SCRIPT_PONT reads.
    constexpr char const* NOM_CANAL = "kalumoHote";
    constexpr int LARGEUR = 1200;
    constexpr int HAUTEUR = 800;
    constexpr int LARGEUR_MIN = 360;
    constexpr int HAUTEUR_MIN = 560;
    // At most this many commands run at once; further calls wait in the pool's queue.
    constexpr int FILS_COMMANDES = 4;

    // Gives the page the host bridge: `kalumoHote.core.invoke(commande, arguments)` resolves to the
    // command's result and rejects with its French error text.
    constexpr char const* SCRIPT_PONT = R"JS((() => {
  const canal = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.kalumoHote;
  if (!canal) return;
  const invoke = (commande, args) =>
    canal
      .postMessage(JSON.stringify({ commande: String(commande), arguments: args === undefined ? {} : args }))
      .then((reponse) => JSON.parse(reponse));
  const pont = Object.freeze({ core: Object.freeze({ invoke }) });
  Object.defineProperty(window, 'kalumoHote', { value: pont });
  Object.defineProperty(window, '__kalumoHoteInterne', { value: Object.freeze({ invoke }) });
})();)JS";

    // Passed as user data to every callback; magasin is borrowed, and premier_chargement limits
    // charge to the first finished load.
    struct Fenetre {
        ressources::MagasinRessources const* magasin = nullptr;
        AppelCommande appeler;
        OptionsFenetre options;
        GtkWidget* fenetre = nullptr;
        WebKitWebView* vue = nullptr;
        GThreadPool* travailleurs = nullptr;
        bool premier_chargement = true;
    };

    // Built once, on first use; it is the address the view first loads.
    std::string const& url_accueil()
    {
        static std::string const url = std::string(ressources::ORIGINE_FENETRE) + "/index.html";
        return url;
    }

    // A null address is refused; the trailing slash keeps a longer host that starts with the same
    // characters as the origin from matching.
    bool vient_de_l_interface(char const* uri)
    {
        return uri && std::string_view(uri).starts_with(std::string(ressources::ORIGINE_FENETRE) + "/");
    }

    // The path is mapped by chemin_servi, with a null path taken as "/", then read from the store;
    // if either step fails, WebKit gets a not-found error. A found file gets status 200, its
    // content type, the security policy and no-store caching.
    void servir_requete(WebKitURISchemeRequest* requete, gpointer donnees)
    {
        auto* f = static_cast<Fenetre*>(donnees);
        char const* chemin = webkit_uri_scheme_request_get_path(requete);
        auto const servi = ressources::chemin_servi(*f->magasin, chemin ? chemin : "/");
        auto const octets = servi ? f->magasin->lire(*servi) : std::nullopt;
        if (!octets) {
            GError* erreur = g_error_new(
                G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Fichier introuvable : %s", chemin ? chemin : "");
            webkit_uri_scheme_request_finish_error(requete, erreur);
            g_error_free(erreur);
            return;
        }
        // g_bytes_new copies the bytes, so the stream does not depend on octets, which goes away
        // when this function returns.
        GBytes* contenu = g_bytes_new(octets->data(), octets->size());
        GInputStream* flux = g_memory_input_stream_new_from_bytes(contenu);
        WebKitURISchemeResponse* reponse
            = webkit_uri_scheme_response_new(flux, static_cast<gint64>(octets->size()));
        webkit_uri_scheme_response_set_status(reponse, 200, "OK");
        std::string const type(ressources::type_contenu(*servi));
        webkit_uri_scheme_response_set_content_type(reponse, type.c_str());
        SoupMessageHeaders* entetes = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        soup_message_headers_append(entetes, "Content-Type", type.c_str());
        soup_message_headers_append(
            entetes, "Content-Security-Policy", std::string(ressources::POLITIQUE_SECURITE).c_str());
        soup_message_headers_append(entetes, "Cache-Control", "no-store");
        webkit_uri_scheme_response_set_http_headers(reponse, entetes);
        webkit_uri_scheme_request_finish_with_response(requete, reponse);
        // Only this function's own references are dropped once WebKit has the response.
        g_object_unref(reponse);
        g_object_unref(flux);
        g_bytes_unref(contenu);
    }

    // One call of the page, carried from the window's thread to a worker and back.
    struct Appel {
        // Allocated in recevoir_message, handed to a worker, then deleted by repondre; reponse and
        // contexte hold references taken at creation and released in repondre.
        Fenetre* fenetre;
        WebKitScriptMessageReply* reponse;
        JSCContext* contexte;
        std::string message;
        // While false, resultat holds the error text instead of the JSON text.
        bool reussi = false;
        std::string resultat;
    };

    // Runs once on the window's thread and deletes the Appel on return. Success answers with the
    // JSON text as a string, which the bridge script parses; failure makes the page's promise
    // reject with the text.
    gboolean repondre(gpointer donnees)
    {
        std::unique_ptr<Appel> appel(static_cast<Appel*>(donnees));
        if (appel->reussi) {
            JSCValue* valeur = jsc_value_new_string(appel->contexte, appel->resultat.c_str());
            webkit_script_message_reply_return_value(appel->reponse, valeur);
            g_object_unref(valeur);
        } else {
            webkit_script_message_reply_return_error_message(appel->reponse, appel->resultat.c_str());
        }
        webkit_script_message_reply_unref(appel->reponse);
        g_object_unref(appel->contexte);
        return G_SOURCE_REMOVE;
    }

    // Runs on a worker, so it calls no GTK or WebKit function and only queues repondre. Parsing
    // with exceptions off turns bad JSON into a discarded value; a missing "arguments" becomes an
    // empty object, so {"commande":"x"} calls appeler("x", {}).
    void executer_appel(gpointer donnees, gpointer)
    {
        auto* appel = static_cast<Appel*>(donnees);
        auto message = nlohmann::json::parse(appel->message, nullptr, false);
        if (message.is_discarded() || !message.is_object() || !message.contains("commande")
            || !message["commande"].is_string()) {
            appel->resultat = "Appel de commande mal formé.";
        } else {
            auto resultat = appel->fenetre->appeler(message["commande"].get<std::string>(),
                message.contains("arguments") ? message["arguments"] : nlohmann::json::object());
            appel->reussi = resultat.ok();
            // Either the command's value serialized as JSON, or its error text.
            appel->resultat = resultat ? resultat.valeur().dump() : resultat.erreur();
        }
        g_idle_add(repondre, appel);
    }

    gboolean recevoir_message(
        WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reponse, gpointer donnees)
    {
        // The check uses the view's current address when the message arrives; both branches return
        // TRUE to tell WebKit the reply is handled here or later.
        auto* f = static_cast<Fenetre*>(donnees);
        // Only the embedded interface may call the host, never a page the view was led to elsewhere.
        if (!vient_de_l_interface(webkit_web_view_get_uri(f->vue)) || !jsc_value_is_string(message)) {
            webkit_script_message_reply_return_error_message(
                reponse, "Appel refusé : cette page ne peut pas appeler l'application.");
            return TRUE;
        }
        // jsc_value_to_string allocates a new string, which is copied into the Appel and then
        // freed.
        char* texte = jsc_value_to_string(message);
        auto* appel = new Appel { f, webkit_script_message_reply_ref(reponse),
            JSC_CONTEXT(g_object_ref(jsc_value_get_context(message))), texte ? texte : "", false, {} };
        g_free(texte);
        // The reference taken on the reply keeps it valid until repondre answers.
        g_thread_pool_push(f->travailleurs, appel, nullptr);
        return TRUE;
    }

    // The window shows the embedded interface and nothing else: any other address is not followed.
    gboolean decider(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer)
    {
        // Decisions of other kinds keep WebKit's default handling.
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION
            && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
            return FALSE;
        auto* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        char const* brut = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        std::string_view const uri = brut ? brut : "";
        // The interface's own pages, and the local documents it makes itself (a hidden frame for
        // printing, an object address for a preview).
        bool const locale = vient_de_l_interface(uri.data()) || uri.starts_with("about:")
            || uri.starts_with("blob:") || uri.starts_with("data:");
        // A new-window request is always ignored, even for a local address, so the interface never
        // opens a second view; a same-view link to an outside address is ignored too.
        if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && locale)
            return FALSE;
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }

    void charge(WebKitWebView*, WebKitLoadEvent evenement, gpointer donnees)
    {
        auto* f = static_cast<Fenetre*>(donnees);
        // Later loads, such as a reload, change nothing.
        if (evenement != WEBKIT_LOAD_FINISHED || !f->premier_chargement)
            return;
        f->premier_chargement = false;
        if (f->options.mesure_demarrage) {
            std::cout << "KALUMO Sobalo : page chargée" << std::endl;
            // Destroying the window fires its "destroy" handler, which quits the main loop.
            gtk_widget_destroy(f->fenetre);
        }
    }

    GtkWidget* creer_vue_pour_automatisation(WebKitAutomationSession*, gpointer donnees)
    {
        // The automation session reuses the single existing view instead of creating one.
        return GTK_WIDGET(static_cast<Fenetre*>(donnees)->vue);
    }

    void automatisation_demarree(WebKitWebContext*, WebKitAutomationSession* session, gpointer donnees)
    {
        WebKitApplicationInfo* infos = webkit_application_info_new();
        webkit_application_info_set_name(infos, "KALUMO Sobalo");
        webkit_application_info_set_version(infos, 1, 0, 1);
        webkit_automation_session_set_application_info(session, infos);
        webkit_application_info_unref(infos);
        // The same Fenetre is passed on so the view callback can find the view.
        g_signal_connect(session, "create-web-view", G_CALLBACK(creer_vue_pour_automatisation), donnees);
    }

    void fermer_vue(WebKitWebView*, gpointer donnees)
    {
        // Emitted when the page asks to close; destroying the window ends the loop just as the
        // user closing it does.
        gtk_widget_destroy(static_cast<Fenetre*>(donnees)->fenetre);
    }

} // namespace

bool affichage_disponible()
{
    // A variable set to an empty string counts as absent.
    auto defini = [](char const* nom) {
        char const* valeur = std::getenv(nom);
        return valeur && *valeur;
    };
    return defini("DISPLAY") || defini("WAYLAND_DISPLAY");
}

Resultat<Rien> executer_fenetre(
    ressources::MagasinRessources const& magasin, AppelCommande appeler, OptionsFenetre options)
{
    // Fails before any window, pool or WebKit object is created.
    if (!gtk_init_check(nullptr, nullptr))
        return echec("l'affichage graphique ne répond pas.");

    Fenetre f;
    f.magasin = &magasin;
    f.appeler = std::move(appeler);
    f.options = options;
    // Not exclusive; no error pointer is passed.
    f.travailleurs = g_thread_pool_new(executer_appel, nullptr, FILS_COMMANDES, FALSE, nullptr);

    // The page's own storage (IndexedDB) persists in the application's data folder.
    auto const donnees = dossier_donnees_application() / "webview";
    auto const cache = dossier_cache_application() / "webview";
    WebKitWebsiteDataManager* gestionnaire = webkit_website_data_manager_new(
        "base-data-directory", donnees.c_str(), "base-cache-directory", cache.c_str(), nullptr);
    WebKitWebContext* contexte = webkit_web_context_new_with_website_data_manager(gestionnaire);
    g_object_unref(gestionnaire);
    std::string const schema(ressources::SCHEMA_FENETRE);
    // f outlives every request because requests are only served while gtk_main runs below.
    webkit_web_context_register_uri_scheme(contexte, schema.c_str(), servir_requete, &f, nullptr);
    // The scheme is registered as secure, so the page counts as coming from a secure origin.
    webkit_security_manager_register_uri_scheme_as_secure(
        webkit_web_context_get_security_manager(contexte), schema.c_str());
    if (options.automatisation) {
        webkit_web_context_set_automation_allowed(contexte, TRUE);
        g_signal_connect(contexte, "automation-started", G_CALLBACK(automatisation_demarree), &f);
    }

    WebKitUserContentManager* contenu = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(contenu, NOM_CANAL, nullptr);
    g_signal_connect(
        contenu, "script-message-with-reply-received::kalumoHote", G_CALLBACK(recevoir_message), &f);
    // Top frame only, at document start, so kalumoHote exists before the page's own scripts run;
    // frames get no bridge.
    WebKitUserScript* script = webkit_user_script_new(SCRIPT_PONT, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(contenu, script);
    webkit_user_script_unref(script);

    f.vue
        = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", contexte, "user-content-manager",
            contenu, "is-controlled-by-automation", options.automatisation ? TRUE : FALSE, nullptr));
    // The view holds the content manager from here, so this reference is released.
    g_object_unref(contenu);
    g_signal_connect(f.vue, "decide-policy", G_CALLBACK(decider), &f);
    g_signal_connect(f.vue, "load-changed", G_CALLBACK(charge), &f);
    g_signal_connect(f.vue, "close", G_CALLBACK(fermer_vue), &f);

    f.fenetre = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(f.fenetre), "KALUMO Sobalo");
    gtk_window_set_default_size(GTK_WINDOW(f.fenetre), LARGEUR, HAUTEUR);
    GdkGeometry limites {};
    limites.min_width = LARGEUR_MIN;
    limites.min_height = HAUTEUR_MIN;
    // The window cannot be shrunk below LARGEUR_MIN × HAUTEUR_MIN.
    gtk_window_set_geometry_hints(GTK_WINDOW(f.fenetre), nullptr, &limites, GDK_HINT_MIN_SIZE);
    gtk_container_add(GTK_CONTAINER(f.fenetre), GTK_WIDGET(f.vue));
    // Every way of closing ends here: the user, fermer_vue and charge all destroy the window,
    // which leaves gtk_main.
    g_signal_connect(f.fenetre, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    webkit_web_view_load_uri(f.vue, url_accueil().c_str());
    gtk_widget_show_all(f.fenetre);
    gtk_widget_grab_focus(GTK_WIDGET(f.vue));
    // Blocks until gtk_main_quit.
    gtk_main();

    // Commands still running finish before the state they use goes away.
    g_thread_pool_free(f.travailleurs, FALSE, TRUE);
    // Workers that finished during the pool shutdown left repondre calls queued; running them
    // answers and frees each Appel before the context goes away.
    while (g_main_context_iteration(nullptr, FALSE)) { }
    g_object_unref(contexte);
    return Rien {};
}

void demander_fermeture_fenetre()
{
    // Runs on the window's thread once its loop runs.
    g_idle_add(
        [](gpointer) -> gboolean {
            // A request that runs outside gtk_main, such as during the drain after the window
            // closed, does nothing.
            if (gtk_main_level() > 0)
                gtk_main_quit();
            return G_SOURCE_REMOVE;
        },
        nullptr);
}

} // namespace kalumo::plateforme
