// A refusal: the agent answers with success false and this text.
export class ActionError extends Error {
  constructor(message, status = 400) {
    super(message);
    this.status = status;
  }
}
