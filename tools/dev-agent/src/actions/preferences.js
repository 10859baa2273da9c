// User preferences stored in the agent; a null value clears a key.
export default {
  'user.preferences.get': (params, { store }) => ({ ...store.data.preferences }),

  'user.preferences.update': (params, { store }) => {
    const prefs = store.data.preferences;
    for (const [key, value] of Object.entries(params)) {
      if (value === null) delete prefs[key];
      else prefs[key] = value;
    }
    store.changed();
    return { ...prefs };
  },
};
